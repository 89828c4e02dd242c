#include "hamsters/HamsterAnimationController.h"

#include "hamsters/EatController.h"
#include "platform/SceneObject.h"
#include "shared/RaceEvents.h"

namespace munch {

void HamsterAnimationController::OnCreate() {
    anim = GetComponent<Animator>();
    eatController = node().root().sceneObject().GetComponentInChildren<EatController>();
}

void HamsterAnimationController::OnActivate() {
    subscriptions_.Subscribe(eatController, &EatController::StunEventLocal, this,
                             &HamsterAnimationController::StunEventLocalListener);
    subscriptions_.Subscribe(eatController, &EatController::OnAnimSpeedModifier, this,
                             &HamsterAnimationController::OnAnimSpeedModifierListener);
    subscriptions_.Subscribe(ScoreManagerEvents::OnTargetScoreReached, this,
                             &HamsterAnimationController::OnTargetScoreReachedListener);
}

// The bite clips mark their eating window by name; everything else in them is not ours to handle.
bool HamsterAnimationController::OnAnimationEvent(std::string_view operation) {
    if (operation == "StartEating") {
        StartEating();
        return true;
    }
    if (operation == "DoneEating") {
        DoneEating();
        return true;
    }
    return false;
}

void HamsterAnimationController::EatLTrigger() {
    if (anim) anim->SetTrigger("EatL");
}
void HamsterAnimationController::EatRTrigger() {
    if (anim) anim->SetTrigger("EatR");
}
void HamsterAnimationController::WinTrigger() {
    if (anim) anim->SetTrigger("Win");
}
void HamsterAnimationController::LoseTrigger() {
    if (anim) anim->SetTrigger("Lose");
}

void HamsterAnimationController::StartEating() {
    onStartEating.Raise();
}
void HamsterAnimationController::DoneEating() {
    onDoneEating.Raise();
}

void HamsterAnimationController::OnAnimSpeedModifierListener(float speed) {
    // The whole machine speeds up, so a boosted bite also reaches its done-eating moment sooner.
    if (anim) anim->SetSpeed(speed);
}

void HamsterAnimationController::StunEventLocalListener(bool isStunned) {
    // After the race the podium poses own the animation; a stun running out must not undo them.
    if (hasGameEnded) return;
    if (isStunned)
        LoseTrigger();
    else if (anim)
        anim->SetTrigger("Recover");
}

void HamsterAnimationController::OnTargetScoreReachedListener() {
    hasGameEnded = true;
}

}  // namespace munch
