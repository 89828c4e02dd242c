// A short squash and stretch of the hamster's model on every bite it lands. It scales the model
// node alone, which only draws: the eat volume, the detectors and the lanes hang elsewhere.
#pragma once

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Subscriptions.h"
#include "shared/FoodTypes.h"

namespace munch {

class Character;

class BiteSquash : public Component {
    MUNCH_COMPONENT(BiteSquash)
public:
    // The node squashed: the hamster's body, with its cheeks, clothes and hats.
    Ref<Node> model;
    // Found on creation: the hamster whose bites these are.
    Ref<Character> character;
    float duration = 0.3f;
    // The deepest squash, as a share of the height.
    float amount = 0.22f;

    bool squashing() const { return age_ >= 0.0f; }
    // The height factor the squash applies now (1 at rest).
    float heightFactor() const;

    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnFrame() override;

    void OnEatEventListener(Character* eater, FoodAttributes food);

private:
    void Apply();

    Vec3 rest_{1.0f};
    float age_ = -1.0f;

    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
