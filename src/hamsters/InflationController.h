// Shared logic of a hamster's swelling with its score and its shrinking on a stun or at the race end.
#pragma once

#include <cstdint>

#include "platform/Component.h"
#include "platform/Curve.h"
#include "platform/Subscriptions.h"

namespace munch {

class Character;
class EatController;

class InflationController : public Component {
    MUNCH_COMPONENT(InflationController)
public:
    float inflateMultiplier = 250.0f;
    AnimationCurve inflationCurve;
    float deflationTime = 1.0f;
    Ref<Character> character;
    Ref<EatController> eatController;
    int32_t currentScore = 0;
    int32_t stunnedScore = 0;

    // Declared in vtable order; new virtuals go after these.
    void OnCreate() override;
    void OnActivate() override;
    virtual void StunEventLocalListener(bool isStunned);
    virtual void OnTargetScoreReachedListener();
    // Shrinks the deformation linearly to nothing over deflationTime; the base deforms nothing.
    virtual Sequence SizeDeflate();
    // The base only records the score; the shapes also grow when the score is their hamster's.
    virtual void OnCharacterScoreUpdateListener(Character* scoredCharacter, int32_t newScore,
                                                int32_t targetScore);

protected:
    // The deformation for the score gained since the last stun, out of `targetScore`.
    float InflatedSize(int32_t targetScore) const;

protected:
    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
