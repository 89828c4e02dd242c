#include "hamsters/CharacterMover.h"

#include "platform/Node.h"
#include "platform/Time.h"
#include "shared/RaceEvents.h"

namespace munch {

void CharacterMover::OnActivate() {
    subscriptions_.Subscribe(FinishLineEvents::OnFinishEvent, this, &CharacterMover::OnFinishEventListener);
    subscriptions_.Subscribe(ScoreManagerEvents::OnGameEndEvent, this,
                             &CharacterMover::OnTargetScoreReachedListener);
}

void CharacterMover::Initialize(float speed) {
    this->speed = speed;
    currentSpeed = speed;
    StartSequence(MoveEnumerator());
}

void CharacterMover::StartMoving() {
    currentSpeed = speed;
    StartSequence(MoveEnumerator());
}

void CharacterMover::ModifySpeed(float speedMulti) {
    // Scales the base speed rather than the current one, so repeated boosts replace each other: at
    // speed 3, a multiplier of 2 gives 6, and a second 2 still gives 6.
    currentSpeed = speed * speedMulti;
}

void CharacterMover::SetDefaultSpeed() {
    currentSpeed = speed;
}

void CharacterMover::Move() {
    Vec3 position = node().position();
    position.z -= Time::deltaTime() * currentSpeed;
    node().SetPosition(position);
}

Sequence CharacterMover::MoveEnumerator() {
    for (;;) {
        Move();
        co_await WaitForEndOfFrame();
    }
}

// The speed is left as it is: a boost ending after the finish may still call SetDefaultSpeed, and that
// must not look like a restart.
void CharacterMover::OnFinishEventListener() {
    StopAllSequences();
}

void CharacterMover::OnTargetScoreReachedListener(const std::vector<Character*>& /*obj*/) {
    StopAllSequences();
}

}  // namespace munch
