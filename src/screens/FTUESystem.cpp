#include "screens/FTUESystem.h"

#include <cmath>

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Tween.h"
#include "shared/RaceEvents.h"

namespace munch {

void FTUESystem::OnFirstFrame() {
    if (shouldUseFTUE()) StartFTUE();
}

void FTUESystem::OnActivate() {
    subscriptions_.Subscribe(ScoreManagerEvents::OnTargetScoreReached, this,
                             &FTUESystem::OnTargetScoreReachedListener);
}

void FTUESystem::OnFrame() {
    if (!Engine::Get().input().pressBeganThisFrame()) return;
    // Stopping first also cancels the pending restart, so the hint returns a full wait after the last tap.
    StopFTUE();
    StartSequence(RestartTimer());
}

void FTUESystem::OnTargetScoreReachedListener() {
    gameHasEnded = true;
    StopFTUE();
}

void FTUESystem::StartFTUE() {
    for (const Ref<SceneObject>& o : disableOnTap)
        if (o) o->SetActive(true);
    StartSequence(PointCycle());
}

void FTUESystem::StopFTUE() {
    // The hand's last short hop is left to finish: the hint is hidden meanwhile, so it does not show.
    StopAllSequences();
    for (const Ref<SceneObject>& o : disableOnTap)
        if (o) o->SetActive(false);
}

Sequence FTUESystem::PointCycle() {
    // With no positions authored there is nowhere to point: the hint shows without the hand moving,
    // rather than wrapping the counter by zero.
    if (rectCyclePositions.empty()) co_return;
    for (;;) {
        // Wrapped in double: exact for every 32-bit count, so the index always lands inside the array.
        const double t = static_cast<double>(cycleCounter);
        const double n = static_cast<double>(rectCyclePositions.size());
        const auto i = static_cast<std::size_t>(t - std::floor(t / n) * n);
        const Vec3& target = rectCyclePositions[i];
        if (pointingHand) {
            UIRect* hand = pointingHand.Get();
            Tweens::Vec2To(
                *hand, [hand] { return hand->anchoredPosition; },
                [hand](Vec2 p) { hand->anchoredPosition = p; }, Vec2{target.x, target.y}, cycleTime * 0.25f);
        }
        cycleCounter += 1;
        co_await WaitForSeconds(cycleTime);
    }
}

Sequence FTUESystem::RestartTimer() {
    co_await WaitForSeconds(noInputRestartTime);
    if (!gameHasEnded) StartFTUE();
}

}  // namespace munch
