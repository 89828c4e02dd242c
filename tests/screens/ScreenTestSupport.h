// Small helpers shared by the screen component tests: frame stepping and a bare UI rectangle.
#pragma once

#include <string>

#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/UI.h"

namespace munch::test {

inline constexpr double kFrame = 1.0 / 60.0;

// Steps whole frames until game time has reached `t` (to within rounding of the summed steps).
inline void StepUntil(Engine& engine, double t) {
    while (Time::time() < t - 1e-6) engine.Step(kFrame);
}

// A point-anchored rectangle placed straight on the screen (no canvas: one unit per pixel).
inline UIRect& AddRect(SceneObject& object, Vec2 size, Vec2 position) {
    auto& rect = object.AddComponent<UIRect>();
    rect.sizeDelta = size;
    rect.anchoredPosition = position;
    return rect;
}

}  // namespace munch::test
