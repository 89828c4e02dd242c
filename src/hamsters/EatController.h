// A hamster's eating: eats what enters its eat volume and runs the boost and stun effects.
#pragma once

#include <memory>
#include <vector>

#include "platform/Audio.h"
#include "platform/Component.h"
#include "platform/Physics.h"
#include "platform/Rendering.h"
#include "platform/Subscriptions.h"
#include "shared/FoodTypes.h"
#include "shared/HamsterEvents.h"

namespace munch {

class Character;
class HamsterAnimationController;

class EatController : public EatControllerEvents {
    MUNCH_COMPONENT(EatController)
public:
    std::vector<Ref<ParticleEffect>> animSpeedBoostFX;
    std::shared_ptr<SoundClip> animSpeedBoostSFX;
    std::vector<Ref<ParticleEffect>> onStunFX;
    // One clip is drawn at random for each stun; an empty list means no draw and no sound.
    std::vector<std::shared_ptr<SoundClip>> onStunSFX;
    Ref<Character> charType;
    Ref<TriggerVolume> eatCollider;
    Ref<HamsterAnimationController> hamsterAnim;
    // Seconds of boost left. A boost eaten while this is above zero only rewrites it and starts no
    // second timer: 3 s eaten with 1 s left gives 3 s, not 4.
    float animSpeedBoostTime = 0.0f;
    Ref<SoundSource> audioSource;

    void OnCreate() override;
    void OnActivate() override;
    void OnTriggerEntry(TriggerVolume& other) override;

    void OnGameEndEventListener(const std::vector<Character*>& characterRankings);
    void OnStartEatingListener();
    void OnDoneEatingListener();

private:
    // May run twice for one boost, first from a stun and then from the timer it cut short; the
    // repeat just raises a speed of 1 again.
    void AnimBoostEnd();
    void StunEffectEnd();
    void ResetAttributes();
    Sequence AnimSpeedEffectEnumerator();
    Sequence StunEffectEnumerator(FoodAttributes foodAttributes);
    // Has to be started after StopAllSequences, which would otherwise stop it along with the
    // effect timers.
    Sequence EndGameAnimSpeedDelay();

    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
