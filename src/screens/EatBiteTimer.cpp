#include "screens/EatBiteTimer.h"

#include <cmath>

#include "platform/SceneObject.h"
#include "platform/Time.h"
#include "screens/EatBiteLevelSection.h"

namespace munch {

namespace {

// Distance covered along the sweep at `travelled` units of needle travel: rises from 0 to `length`,
// falls back to 0, and repeats.
double TriangleWave(double travelled, double length) {
    // A sweep of no length has nowhere to go (and the wrap below would divide by zero).
    if (length == 0.0) return 0.0;
    const double period = 2.0 * length;
    // Wrapped into [0, period) whatever the signs, unlike fmod.
    const double phase = travelled - std::floor(travelled / period) * period;
    return length - std::abs(phase - length);
}

}  // namespace

void EatBiteTimer::OnCreate() {
    if (!eatBiteSectionPrefab || !levels) return;
    for (const EatBiteSectionData& data : eatBiteSection) {
        EatBiteLevelSection& section = Clone(*eatBiteSectionPrefab, &levels->node());
        section.Initialize(data);
    }
}

void EatBiteTimer::OnFirstFrame() {
    if (!pointer) return;
    origPosY = pointer->anchoredPosition.y;
    StartSequence(MoveNeedle());
}

// Driven by the real running time, not by when the meter appeared or by the game's time scale, so the
// needle keeps its rhythm through pauses and across screens.
Sequence EatBiteTimer::MoveNeedle() {
    for (;;) {
        co_await WaitForEndOfFrame();
        if (!pointer) co_return;
        const double t = Time::realtimeSinceStartup();
        const double length = static_cast<double>(pointerEnd) - static_cast<double>(pointerStart);
        const double p = TriangleWave(t * static_cast<double>(pointerSpeed), length);
        pointer->anchoredPosition = Vec2(static_cast<float>(static_cast<double>(pointerStart) + p), origPosY);
    }
}

}  // namespace munch
