// Moves its scene object steadily towards world -z, at a speed that boosts can scale, until the race ends.
#pragma once

#include <vector>

#include "platform/Component.h"
#include "platform/Subscriptions.h"

namespace munch {

class Character;

class CharacterMover : public Component {
    MUNCH_COMPONENT(CharacterMover)
public:
    float speed = 3.0f;
    float currentSpeed = 0.0f;

    void OnActivate() override;

    // Sets both speeds and starts one more movement sequence; a running one keeps going as well.
    void Initialize(float speed);
    void ModifySpeed(float speedMulti);
    void SetDefaultSpeed();

    void OnFinishEventListener();
    void OnTargetScoreReachedListener(const std::vector<Character*>& obj);

private:
    void StartMoving();
    void Move();
    Sequence MoveEnumerator();

    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
