#include "hamsters/Character.h"

#include <charconv>
#include <cstddef>

#include "hamsters/HamsterAnimationController.h"
#include "hamsters/HamsterPlatform.h"
#include "hamsters/RankingTower.h"
#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/Scene.h"
#include "shared/HamsterEvents.h"
#include "shared/RaceEvents.h"
#include "wardrobe/HamsterAccessoryManager.h"

namespace munch {

const std::string& Character::displayName() const {
    // Opponents are renamed on their root after cloning; that name is the one to show.
    return node().root().sceneObject().name();
}

void Character::OnCreate() {
    if (charTransform) rb = charTransform->sceneObject().GetComponent<RigidBody>();
    animController = sceneObject().GetComponentInChildren<HamsterAnimationController>();
    hamsterAccessoryManager = sceneObject().GetComponentInChildren<HamsterAccessoryManager>();
    platform = sceneObject().GetComponentInChildren<Platform>();
    // Opponents are renamed after they are created; leave room for a name from the pool.
    scoreLine_.reserve(displayName().size() + 64);
}

void Character::OnActivate() {
    subscriptions_.Subscribe(RankingTowerEvents::OnRankingTowerEnable, this,
                             &Character::OnRankingTowerEnableListener);
    subscriptions_.Subscribe(EventManagerEvents::OnGameEndBoosterEnd, this,
                             &Character::OnGameEndBoosterEndListener);
    // Through the base's pointer: a virtual operation, so the entry calls the hamster's own override.
    subscriptions_.Subscribe(GameManagerEvents::OnGameStart, this, &Character::OnGameStartListener);
    subscriptions_.Subscribe(ScoreManagerEvents::OnGameEndEvent, this, &Character::OnGameEndEventListener);
    subscriptions_.Subscribe(ScoreManagerEvents::OnCharacterScoreUpdate, this,
                             &Character::OnCharacterScoreUpdateListener);
}

void Character::ShowScore(int32_t score) {
    if (!platform) return;
    scoreLine_.assign(displayName());
    scoreLine_ += ": ";
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, score);
    scoreLine_.append(digits, result.ptr);
    platform->UpdateText(scoreLine_);
}

void Character::OnGameStartListener() {
    if (!platform) return;
    platform->UpdateSlider(0.0f);
    ShowScore(0);
    platform->ShowCanvas();
}

void Character::OnCharacterScoreUpdateListener(Character* character, int32_t score, int32_t targetScore) {
    // Every hamster hears every score; only the one it is about shows it.
    if (character != this || !platform) return;
    ShowScore(score);
    platform->UpdateSlider(static_cast<float>(score) / static_cast<float>(targetScore));
}

void Character::OnGameEndEventListener(const std::vector<Character*>& obj) {
    rank = -1;
    for (std::size_t i = 0; i < obj.size(); ++i)
        if (obj[i] == this) {
            rank = static_cast<int32_t>(i);
            break;
        }
    const std::vector<Ref<ParticleEffect>>* effects = nullptr;
    if (rank == 0)
        effects = &firstRank;
    else if (rank == 1)
        effects = &secondRank;
    else if (rank == 2)
        effects = &thirdRank;
    if (!effects || effects->empty()) return;
    const Ref<ParticleEffect>& effect =
        (*effects)[static_cast<std::size_t>(Random::Range(0, static_cast<int32_t>(effects->size())))];
    if (effect) effect->Play();
}

void Character::Winner() {
    if (boosterFX) boosterFX->Play();
    LaunchHamster();
}

void Character::LaunchHamster() {
    if (!rb) return;
    rb->SetKinematic(false);
    StartSequence(Booster());
}

Sequence Character::Booster() {
    // Pushes before the first wait as well, so the launch begins in the very call that starts it.
    for (;;) {
        if (rb) rb->AddForce(Vec3{0.0f, kBoosterForce, 0.0f});
        co_await WaitForPhysicsStep();
    }
}

void Character::OnGameEndBoosterEndListener() {
    StopAllSequences();
    if (boosterFX) boosterFX->Stop();
    if (rb) rb->SetKinematic(true);
    // The overlay has closed and the race-end objects, the podium among them, are active by now.
    if (RankingTower* tower = Engine::Get().scenes().FindObjectOfType<RankingTower>())
        if (Node* place = tower->GetRankPosition(rank); place && charTransform)
            charTransform->SetPosition(place->position());
    if (hamsterAccessoryManager) hamsterAccessoryManager->ApplyBodyMat();
    if (animController) {
        if (rank == 2)
            animController->LoseTrigger();
        else if (rank == 0)
            animController->WinTrigger();
    }
    for (const Ref<Node>& n : disableOnBoosterEnd)
        if (n) n->sceneObject().SetActive(false);
}

void Character::OnRankingTowerEnableListener(const std::vector<Node*>& /*rankingPositions*/) {}

}  // namespace munch
