// A hamster's gateway to its animation state machine; turns the bite clips' moments into events.
#pragma once

#include <string_view>

#include "platform/Animator.h"
#include "platform/Component.h"
#include "platform/Event.h"
#include "platform/Subscriptions.h"

namespace munch {

class EatController;

class HamsterAnimationController : public Component {
    MUNCH_COMPONENT(HamsterAnimationController)
public:
    Event<> onStartEating;
    Event<> onDoneEating;
    Ref<Animator> anim;
    Ref<EatController> eatController;
    // Set when the target score is reached and not cleared here. From then on stuns set no
    // triggers, while speed changes still reach the animator.
    bool hasGameEnded = false;

    void OnCreate() override;
    void OnActivate() override;
    bool OnAnimationEvent(std::string_view operation) override;

    void EatLTrigger();
    void EatRTrigger();
    void WinTrigger();
    // Also marks the start of a stun during the race; the "Recover" trigger ends that pose.
    void LoseTrigger();
    void StartEating();
    void DoneEating();

    // The speed is a multiplier for the whole animator, and 1 restores the normal pace.
    void OnAnimSpeedModifierListener(float speed);
    void StunEventLocalListener(bool isStunned);
    void OnTargetScoreReachedListener();

private:
    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
