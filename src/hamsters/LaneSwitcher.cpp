#include "hamsters/LaneSwitcher.h"

#include <cstddef>

#include "hamsters/EatController.h"
#include "hamsters/HamsterAnimationController.h"
#include "platform/SceneObject.h"
#include "platform/Tween.h"
#include "shared/RaceEvents.h"

namespace munch {

namespace {
constexpr int32_t kLeftLane = 0;
constexpr int32_t kRightLane = 1;
}  // namespace

void LaneSwitcher::OnCreate() {
    animController = node().root().sceneObject().GetComponentInChildren<HamsterAnimationController>();
    // Every hamster starts its life settling into the middle lane.
    MoveMiddle();
}

void LaneSwitcher::OnActivate() {
    subscriptions_.Subscribe(eatController, &EatController::EatEventLocal, this,
                             &LaneSwitcher::EatEventLocalListener);
    subscriptions_.Subscribe(eatController, &EatController::StunEventLocal, this,
                             &LaneSwitcher::StunEventLocalListener);
    subscriptions_.Subscribe(animController, &HamsterAnimationController::onDoneEating, this,
                             &LaneSwitcher::MoveMiddle);
    subscriptions_.Subscribe(ScoreManagerEvents::OnTargetScoreReached, this,
                             &LaneSwitcher::OnTargetScoreReachedListener);
}

void LaneSwitcher::EatEventLocalListener(bool eating) {
    isEating = eating;
}
void LaneSwitcher::StunEventLocalListener(bool stunned) {
    isStunned = stunned;
}
void LaneSwitcher::OnTargetScoreReachedListener() {
    isTargetScoreReached = true;
}

// A refused request is dropped, not queued: a press during a lean simply does nothing.
bool LaneSwitcher::gated() const {
    return isEating || isOnLane || isTargetScoreReached || isStunned;
}

void LaneSwitcher::MoveLeft() {
    if (gated()) return;
    if (animController) animController->EatLTrigger();
    laneCounter = kLeftLane;
    MoveToLane();
}

void LaneSwitcher::MoveRight() {
    if (gated()) return;
    if (animController) animController->EatRTrigger();
    laneCounter = kRightLane;
    MoveToLane();
}

void LaneSwitcher::MoveToLane() {
    isOnLane = true;
    SwitchLaneEventLocal.Raise(true);
    if (laneCounter < 0 || static_cast<std::size_t>(laneCounter) >= lanes.size()) return;
    // No completion: the bite animation's done-eating report is what brings the hamster back.
    Tweens::LocalMove(node(), lanes[static_cast<std::size_t>(laneCounter)], laneSwitchSpeed);
}

void LaneSwitcher::MoveMiddle() {
    if (lanes.empty()) return;
    // The middle is the last entry, however many lanes the template lists.
    Tweens::LocalMove(node(), lanes.back(), laneSwitchSpeed).OnComplete([this] {
        isOnLane = false;
        SwitchLaneEventLocal.Raise(false);
    });
}

}  // namespace munch
