// Frame time, game time and real time as the frame loop sets them.
#pragma once

#include <cstdint>

namespace munch {

struct TimeState {
    double gameTime = 0.0;       // scaled seconds since start
    double realTime = 0.0;       // unscaled seconds since start
    double physicsTime = 0.0;    // game time of the last physics step
    float deltaTime = 0.0f;      // scaled seconds of this frame
    float unscaledDeltaTime = 0.0f;
    float timeScale = 1.0f;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;  // longer frames are clipped so physics cannot spiral
    int64_t frameCount = 0;
    bool inPhysicsStep = false;
};

// What the game's components read.
class Time {
public:
    // Frame time; inside a physics step, the fixed step.
    static float deltaTime();
    static double time();
    static double realtimeSinceStartup();
    static float fixedDeltaTime();
    static int64_t frameCount();
    static float timeScale();
    static void SetTimeScale(float s);
};

}  // namespace munch
