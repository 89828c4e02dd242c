#include "platform/Time.h"

#include "platform/Engine.h"

namespace munch {

float Time::deltaTime() {
    const TimeState& t = Engine::Get().time();
    return t.inPhysicsStep ? t.fixedDeltaTime : t.deltaTime;
}
double Time::time() { return Engine::Get().time().gameTime; }
double Time::realtimeSinceStartup() { return Engine::Get().time().realTime; }
float Time::fixedDeltaTime() { return Engine::Get().time().fixedDeltaTime; }
int64_t Time::frameCount() { return Engine::Get().time().frameCount; }
float Time::timeScale() { return Engine::Get().time().timeScale; }
void Time::SetTimeScale(float s) { Engine::Get().time().timeScale = s < 0.0f ? 0.0f : s; }

}  // namespace munch
