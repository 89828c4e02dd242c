#include "vines/VineController.h"

#include "platform/SceneObject.h"
#include "platform/Time.h"
#include "shared/LevelDataSO.h"
#include "shared/RaceEvents.h"

namespace munch {

void VineController::Initialize(const LevelDataSO& levelDataSO,
                                const std::vector<Ref<Vine>>& initializedVines) {
    spawnedVines = {};
    totalVineLength = 0.0f;
    speedOverLevelDuration = levelDataSO.speedOverLevelDuration;
    maxSpeed = levelDataSO.maxSpeed;

    spawnedVines.reserve(initializedVines.size());
    for (const Ref<Vine>& initialized : initializedVines) {
        if (!initialized) continue;
        Vine& vine = Clone(*initialized, &node());
        totalVineLength += 2.0f * vine.vineStemLength();
        // Each vine lines up behind everything cloned so far; the running total is what keeps the
        // same spacing when a vine later jumps back by the whole length.
        Vec3 placed = vine.node().localPosition();
        placed.z -= totalVineLength;
        placed.z += initialOffset;
        vine.node().SetLocalPosition(placed);
        vine.RegisterLeaves();
        vine.RandomizeLeafPositions();
        spawnedVines.push_back(&vine);
    }

    StartSequence(MoveVine());
}

void VineController::OnActivate() {
    subscriptions_.Subscribe(eatController, &EatControllerEvents::EatEventLocal, this,
                             &VineController::EatEventLocalListener);
    subscriptions_.Subscribe(eatController, &EatControllerEvents::OnAnimSpeedModifier, this,
                             &VineController::OnAnimSpeedModifierListener);
    subscriptions_.Subscribe(GameManagerEvents::OnUpdateGameDuration, this,
                             &VineController::OnUpdateGameDurationListener);
    subscriptions_.Subscribe(ScoreManagerEvents::OnTargetScoreReached, this,
                             &VineController::OnTargetScoreReachedListener);
    subscriptions_.Subscribe(CountdownTimerEvents::OnCountdownEnd, this,
                             &VineController::OnCountdownEndListener);
}

void VineController::OnCountdownEndListener() {
    countdownHasEnded = true;
}

void VineController::OnAnimSpeedModifierListener(float speed) {
    for (const Ref<Vine>& vine : spawnedVines)
        if (vine) vine->SetBoost(speed);
    animSpeed = speed;
}

void VineController::OnTargetScoreReachedListener() {
    StopAllSequences();
}

void VineController::OnUpdateGameDurationListener(float value) {
    progress = value;
}

void VineController::EatEventLocalListener(bool isEating) {
    isPaused = isEating;
    // Nothing raises the eat flag today. Should something start to, note that a false arriving
    // while a conveyor sequence still runs starts a second one beside it.
    if (!isEating) StartSequence(MoveVine());
}

Sequence VineController::MoveVine() {
    while (!countdownHasEnded) co_await WaitForEndOfFrame();

    // Runs once per frame for the whole race: no allocation here, only on a loop-back's reshuffle.
    while (!isPaused) {
        MoveVinesOneFrame();
        co_await WaitForEndOfFrame();
    }
}

// Outside the sequence, so that its locals stay in registers instead of the sequence's frame.
void VineController::MoveVinesOneFrame() {
    const float dt = Time::deltaTime();
    // The same speed for every vine of the frame: nothing in the loop changes the progress.
    const float v = speedOverLevelDuration.Evaluate(progress);
    // The two factors of each vine's step, taken again after a loop-back, whose calls into the
    // leaves are the only thing in the loop that could change them.
    float distance = (dt * v) * maxSpeed;
    float boost = (animSpeed + 1.0f) * 0.8f;
    for (const Ref<Vine>& vineRef : spawnedVines) {
        Vine* vine = vineRef.Get();
        if (!vine) continue;
        Node& vineNode = vine->node();
        Vec3 moved = vineNode.localPosition();
        moved.z += distance * boost;
        vineNode.SetLocalPosition(moved);

        if (vineNode.localPosition().z >= 3.0f * vine->vineStemLength()) {
            // Back by exactly the conveyor's length, however far it overshot, so it lands one
            // spacing behind the vine that was last.
            Vec3 looped = vineNode.localPosition();
            looped.z -= totalVineLength;
            vineNode.SetLocalPosition(looped);
            vine->ResetLeaves();
            vine->RandomizeLeafPositions();
            distance = (dt * v) * maxSpeed;
            boost = (animSpeed + 1.0f) * 0.8f;
        }
    }
}

}  // namespace munch
