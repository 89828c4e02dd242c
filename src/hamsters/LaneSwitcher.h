// Leans a hamster into the left or right lane and back, and decides when a lean is allowed.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Component.h"
#include "platform/Event.h"
#include "platform/Math.h"
#include "platform/Subscriptions.h"

namespace munch {

class EatController;
class HamsterAnimationController;

class LaneSwitcher : public Component {
    MUNCH_COMPONENT(LaneSwitcher)
public:
    float laneSwitchSpeed = 0.5f;
    Ref<EatController> eatController;
    // Raises true as a lean starts and false once the hamster is back in the middle. The settling
    // move at creation ends with a false that had no true before it.
    Event<bool> SwitchLaneEventLocal;
    // Order matters: entry 0 is left, entry 1 is right and the last is the middle.
    std::vector<Vec3> lanes{{-0.5f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    int32_t laneCounter = 1;
    bool isEating = false;
    Ref<HamsterAnimationController> animController;
    // Stays set until the move back has finished, so a new lean is refused during the return too.
    bool isOnLane = false;
    bool isTargetScoreReached = false;
    bool isStunned = false;

    void OnCreate() override;
    void OnActivate() override;

    void MoveLeft();
    void MoveRight();
    void MoveMiddle();

    void EatEventLocalListener(bool eating);
    void StunEventLocalListener(bool stunned);
    void OnTargetScoreReachedListener();

private:
    bool gated() const;
    // Reads laneCounter, so the caller sets it first.
    void MoveToLane();

    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
