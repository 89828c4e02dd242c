// Frame time, game time and real time as the frame loop sets them.
#pragma once

#include <cstdint>

namespace munch {

struct TimeState {
    double gameTime = 0.0;     // scaled seconds since start
    double realTime = 0.0;     // unscaled seconds since start
    double physicsTime = 0.0;  // game time of the last physics step
    float deltaTime = 0.0f;    // scaled seconds of this frame
    float unscaledDeltaTime = 0.0f;
    float timeScale = 1.0f;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;  // longer frames are clipped so physics cannot spiral
    int64_t frameCount = 0;
};

// What the game's components read. Inline, since components ask every frame: the running engine
// points `current_` at its clock for as long as it exists.
class Time {
public:
    // Frame time, also inside a physics step: what a trigger entry starts (a deflation, say) steps
    // by the frame it happens in. The physics itself steps by `fixedDeltaTime`.
    static float deltaTime() { return State().deltaTime; }
    static double time() { return State().gameTime; }
    static double realtimeSinceStartup() { return State().realTime; }
    static float fixedDeltaTime() { return State().fixedDeltaTime; }
    static int64_t frameCount() { return State().frameCount; }
    static float timeScale() { return State().timeScale; }
    static void SetTimeScale(float s) { State().timeScale = s < 0.0f ? 0.0f : s; }

private:
    friend class Engine;
    static TimeState& State() {
        if (!current_) [[unlikely]]
            NoEngine();
        return *current_;
    }
    // Throws as Engine::Get() does without an engine.
    [[noreturn]] static void NoEngine();

    static inline TimeState* current_ = nullptr;
};

}  // namespace munch
