#include "race/GameManager.h"

#include <algorithm>
#include <cstdint>

#include "hamsters/AIController.h"
#include "hamsters/HamsterPlatform.h"
#include "hamsters/PlayerController.h"
#include "platform/Analytics.h"
#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/Time.h"
#include "race/ScoreManager.h"
#include "race/Scoreboard.h"
#include "race/Scorecard.h"
#include "screens/CutoutMaskUI_Manager.h"
#include "shared/ScreenEvents.h"
#include "shared/StoredSettings.h"
#include "vines/Vine.h"
#include "vines/VineController.h"

namespace munch {

namespace {

// Stands in for a missing level so that a broken level list shows an empty race instead of crashing.
const LevelDataSO& BlankLevel() {
    static const LevelDataSO blank;
    return blank;
}

// A hamster's card, registered with the score keeper; nullptr when the scene has no card template.
Scorecard* AddCard(ScoreManager* scores, const Ref<Scorecard>& cardPrefab, Node* content,
                   Character& hamster) {
    Scorecard* card = cardPrefab ? &Clone(*cardPrefab, content) : nullptr;
    if (card) card->characterPos(hamster.node().position());
    if (scores) scores->AddNewCharacter(&hamster, card);
    return card;
}

// Gives a hamster's conveyor and platform display their start.
void InitializeHamster(Character& hamster, const LevelDataSO& level, const std::vector<Ref<Vine>>& vines) {
    if (auto* conveyor = hamster.GetComponentInChildren<VineController>()) conveyor->Initialize(level, vines);
    if (auto* display = hamster.GetComponentInChildren<Platform>()) display->Initialize();
}

}  // namespace

const LevelDataSO& GameManager::currentLevelDataSO() const {
    if (levels.empty()) return BlankLevel();
    // The stored index has no upper bound (a player past the last level replays the last one) and a
    // corrupt store could even hold a negative one.
    const int64_t last = static_cast<int64_t>(levels.size()) - 1;
    const int64_t index = std::clamp<int64_t>(GameProgressManagerSettings::currentLevel(), 0, last);
    const auto& level = levels[static_cast<std::size_t>(index)];
    return level ? *level : BlankLevel();
}

void GameManager::OnCreate() {
    scoreManager = GetComponent<ScoreManager>();
    playerController = Engine::Get().scenes().FindObjectOfType<PlayerController>();
}

void GameManager::OnFirstFrame() {
    // The scene arrives behind a closed overlay: snap it shut, whatever state it was authored in, and
    // let it open over the race.
    SceneManager& scenes = Engine::Get().scenes();
    if (auto* overlay = scenes.FindObjectOfType<CutoutMaskUI_Manager>()) overlay->SetClose();
    if (auto* overlay = scenes.FindObjectOfType<CutoutMaskUI_Manager>()) overlay->OnOpenAction();
    StartGame();
}

void GameManager::OnActivate() {
    subscriptions_.Subscribe(CutoutMaskUI_ManagerEvents::OnGameEndBoosterEnd, this,
                             &GameManager::OnGameEndBoosterEndListener);
}

void GameManager::StartGame() {
    if (scoreManager) scoreManager->targetScore = currentLevelDataSO().targetScore;
    if (Scoreboard) Scoreboard->SetActive(true);
    Engine::Get().analytics().GameStarted(currentLevelDataSO().name);

    // These vines are only the templates of the conveyors' own copies.
    std::vector<Ref<Vine>> vines;
    if (const Vine* vinePrefab = currentLevelDataSO().vinePrefab.Get()) {
        const int32_t vineCount = std::max<int32_t>(currentLevelDataSO().vineCount, 0);
        vines.reserve(static_cast<std::size_t>(vineCount));
        for (int32_t i = 0; i < vineCount; ++i) {
            Vine& vine = Clone(*vinePrefab, &node());
            vine.Initialize(currentLevelDataSO().leavesLevelDataToSpawn, currentLevelDataSO().leavesPerVine);
            vines.emplace_back(&vine);
        }
    }

    PlayerController* player = playerController.Get();
    if (player) InitializeHamster(*player, currentLevelDataSO(), vines);

    auto* board = Engine::Get().scenes().FindObjectOfType<munch::Scoreboard>();
    Node* content = board ? board->GetScoreboardContent() : nullptr;
    std::vector<Scorecard*> cards;
    if (player)
        if (Scorecard* card = AddCard(scoreManager.Get(), scoreCardPrefab, content, *player))
            cards.push_back(card);

    std::vector<std::string> names = AINames;
    if (const AIController* opponentPrefab = enemyPrefab.Get()) {
        for (std::size_t s = 0; s < spawnPoints.size(); ++s) {
            const Node* spawnPoint = spawnPoints[s].Get();
            if (!spawnPoint) continue;
            AIController& opponent = Clone(*opponentPrefab, nullptr);
            opponent.node().SetPosition(spawnPoint->position());
            if (!names.empty()) {
                // Without replacement, so that no two opponents share a name.
                const int32_t pick = Random::Range(0, static_cast<int32_t>(names.size()));
                const auto at = names.begin() + pick;
                opponent.sceneObject().SetName(*at);
                names.erase(at);
            } else {
                // The pool ran dry: number the rest after their spawn point rather than leave a
                // "(Clone)" template name on the board.
                opponent.sceneObject().SetName("Hamster " + std::to_string(s + 1));
            }
            if (Scorecard* card = AddCard(scoreManager.Get(), scoreCardPrefab, content, opponent))
                cards.push_back(card);
            InitializeHamster(opponent, currentLevelDataSO(), vines);
        }
    }

    // Left to right as the hamsters stand, fixed for the race; equal x keeps registration order.
    std::stable_sort(cards.begin(), cards.end(), [](const Scorecard* a, const Scorecard* b) {
        return a->characterPos().x < b->characterPos().x;
    });
    for (std::size_t i = 0; i < cards.size(); ++i) cards[i]->node().SetSiblingIndex(static_cast<int>(i));

    if (!OnGameStart.empty()) OnGameStart.Raise();
    StartSequence(RunGameProgressTimer());

    for (const auto& object : disableOnGameStart)
        if (object) object->SetActive(false);
    for (const auto& vine : vines)
        if (vine) vine->sceneObject().SetActive(false);
}

// Real time, so that the progress (and with it the conveyor speed) follows the clock on the wall even
// when game time is scaled; it starts with set-up, so the countdown's seconds count too.
Sequence GameManager::RunGameProgressTimer() {
    const double start = Time::realtimeSinceStartup();
    for (;;) {
        const float progress = static_cast<float>(Time::realtimeSinceStartup() - start) / levelLength;
        if (!OnUpdateGameDuration.empty()) OnUpdateGameDuration.Raise(progress);
        co_await WaitForEndOfFrame();
    }
}

void GameManager::OnGameEndBoosterEndListener() {
    for (const auto& object : enableOnGameEnd)
        if (object) object->SetActive(true);
}

}  // namespace munch
