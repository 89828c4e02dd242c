#include "hamsters/EatController.h"

#include <cstddef>

#include "hamsters/Character.h"
#include "hamsters/HamsterAnimationController.h"
#include "platform/Random.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"
#include "shared/RaceEvents.h"
#include "shared/StoredSettings.h"

namespace munch {

void EatController::OnCreate() {
    SceneObject& root = node().root().sceneObject();
    charType = root.GetComponentInChildren<Character>();
    hamsterAnim = root.GetComponentInChildren<HamsterAnimationController>();
    eatCollider = GetComponent<TriggerVolume>();
    audioSource = GetComponent<SoundSource>();
}

void EatController::OnActivate() {
    subscriptions_.Subscribe(ScoreManagerEvents::OnGameEndEvent, this,
                             &EatController::OnGameEndEventListener);
    subscriptions_.Subscribe(hamsterAnim, &HamsterAnimationController::onStartEating, this,
                             &EatController::OnStartEatingListener);
    subscriptions_.Subscribe(hamsterAnim, &HamsterAnimationController::onDoneEating, this,
                             &EatController::OnDoneEatingListener);
}

void EatController::OnStartEatingListener() {
    if (eatCollider) eatCollider->SetEnabled(true);
}

void EatController::OnDoneEatingListener() {
    if (eatCollider) eatCollider->SetEnabled(false);
}

void EatController::OnTriggerEntry(TriggerVolume& other) {
    IEatable* eatable = other.sceneObject().GetComponent<IEatable>();
    if (!eatable) return;
    const auto [attributes, type] = eatable->Eat(node().root());
    // Scoring goes first: the eat that wins the race resets every effect at the end of this frame,
    // and that reset must also catch the effect this very eat is about to start.
    OnEatEvent.Raise(charType.Get(), attributes);
    if (attributes.foodEffectDuration <= 0.0f) return;

    if (type == FoodType::SpeedBoost) {
        for (const Ref<ParticleEffect>& fx : animSpeedBoostFX)
            if (fx) fx->Play();
        OnAnimSpeedModifier.Raise(attributes.animSpeedModifier);
        const float previous = animSpeedBoostTime;
        // A second boost renews the time left rather than adding to it; the running timer picks it up.
        animSpeedBoostTime = attributes.foodEffectDuration;
        if (previous <= 0.0f) StartSequence(AnimSpeedEffectEnumerator());
        if (audioSource && SettingsWidgetSettings::isSoundActive()) {
            audioSource->clip = animSpeedBoostSFX;
            audioSource->Play();
        }
    } else if (type == FoodType::StunEffect) {
        // A stun cancels the boost at once; a running timer sees the time gone and ends it once more.
        animSpeedBoostTime = 0.0f;
        AnimBoostEnd();
        // The pick is drawn whether or not the sound is on, so a race runs the same either way.
        if (!onStunSFX.empty() && audioSource) {
            const auto index =
                static_cast<std::size_t>(Random::Range(0, static_cast<int32_t>(onStunSFX.size())));
            if (SettingsWidgetSettings::isSoundActive()) {
                audioSource->clip = onStunSFX[index];
                audioSource->Play();
            }
        }
        StartSequence(StunEffectEnumerator(attributes));
    }
}

Sequence EatController::AnimSpeedEffectEnumerator() {
    while (animSpeedBoostTime > 0.0f) {
        co_await WaitForEndOfFrame();
        animSpeedBoostTime -= Time::deltaTime();
    }
    AnimBoostEnd();
}

// Raises the plain factor 1 instead of undoing the boost's own, so the stun, the timer and the
// final reset can each call it, even with no boost running.
void EatController::AnimBoostEnd() {
    for (const Ref<ParticleEffect>& fx : animSpeedBoostFX)
        if (fx) fx->Stop();
    OnAnimSpeedModifier.Raise(1.0f);
}

// Takes the attributes by value so that the sequence keeps its own copy; the caller's are gone
// before the wait ends.
Sequence EatController::StunEffectEnumerator(FoodAttributes foodAttributes) {
    StunEventLocal.Raise(true);
    for (const Ref<ParticleEffect>& fx : onStunFX)
        if (fx) fx->Play();
    co_await WaitForSeconds(foodAttributes.foodEffectDuration);
    StunEffectEnd();
}

void EatController::StunEffectEnd() {
    StunEventLocal.Raise(false);
    for (const Ref<ParticleEffect>& fx : onStunFX)
        if (fx) fx->Stop();
}

void EatController::OnGameEndEventListener(const std::vector<Character*>& /*characterRankings*/) {
    // Stopping comes first, or it would also kill the reset started next. Timers stopped here
    // never reach their own endings, which leaves that work to the reset.
    StopAllSequences();
    StartSequence(EndGameAnimSpeedDelay());
}

Sequence EatController::EndGameAnimSpeedDelay() {
    co_await WaitForEndOfFrame();
    ResetAttributes();
}

// Ends both effects whether or not they were active, so listeners can receive a stun end without a
// stun start.
void EatController::ResetAttributes() {
    AnimBoostEnd();
    StunEffectEnd();
}

}  // namespace munch
