#include "hamsters/InflationController.h"

#include "hamsters/Character.h"
#include "hamsters/EatController.h"
#include "platform/SceneObject.h"
#include "shared/RaceEvents.h"

namespace munch {

void InflationController::OnCreate() {
    SceneObject& root = node().root().sceneObject();
    character = root.GetComponent<Character>();
    eatController = root.GetComponentInChildren<EatController>();
}

// Subscribed through the base's operations, which are virtual: each entry calls the actual shape's
// override, and unsubscribing with the same pointers removes exactly those entries.
void InflationController::OnActivate() {
    subscriptions_.Subscribe(ScoreManagerEvents::OnCharacterScoreUpdate, this,
                             &InflationController::OnCharacterScoreUpdateListener);
    subscriptions_.Subscribe(ScoreManagerEvents::OnTargetScoreReached, this,
                             &InflationController::OnTargetScoreReachedListener);
    subscriptions_.Subscribe(eatController, &EatController::StunEventLocal, this,
                             &InflationController::StunEventLocalListener);
}

void InflationController::StunEventLocalListener(bool isStunned) {
    if (!isStunned) return;
    // The stun food's own score update came just before this, so this is the hamster's own score.
    stunnedScore = currentScore;
    StartSequence(SizeDeflate());
}

void InflationController::OnTargetScoreReachedListener() {
    StartSequence(SizeDeflate());
}

Sequence InflationController::SizeDeflate() {
    co_return;
}

void InflationController::OnCharacterScoreUpdateListener(Character* /*scoredCharacter*/, int32_t newScore,
                                                         int32_t /*targetScore*/) {
    // Recorded whoever scored: the stun that follows a hamster's own update reads it.
    currentScore = newScore;
}

float InflationController::InflatedSize(int32_t targetScore) const {
    const int32_t gained = currentScore - stunnedScore;
    const float t = static_cast<float>(gained) / static_cast<float>(targetScore);
    return inflationCurve.Evaluate(t) * inflateMultiplier;
}

}  // namespace munch
