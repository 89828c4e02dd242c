#include "app/RaceWatch.h"

#include "hamsters/Character.h"
#include "hamsters/PlayerController.h"
#include "platform/Engine.h"
#include "platform/Time.h"
#include "race/GameManager.h"
#include "race/GameProgressManager.h"
#include "race/ScoreManager.h"

namespace munch {

void RaceWatch::OnActivate() {
    GameManager::OnGameStart.Subscribe(this, &RaceWatch::OnGameStart);
    ScoreManager::OnGameEndEvent.Subscribe(this, &RaceWatch::OnGameEnd);
}

void RaceWatch::OnDeactivate() {
    GameManager::OnGameStart.Unsubscribe(this, &RaceWatch::OnGameStart);
    ScoreManager::OnGameEndEvent.Unsubscribe(this, &RaceWatch::OnGameEnd);
}

void RaceWatch::OnGameStart() {
    started = true;
    startTime = Time::time();
    startFrame = Time::frameCount();
    SceneManager& scenes = Engine::Get().scenes();
    // Read now: a win moves the stored level on before anyone asks which level was raced.
    levelNumber = GameProgressManager::currentLevel() + 1;
    if (const GameManager* game = scenes.FindObjectOfType<GameManager>()) {
        levelName = game->currentLevelDataSO().name;
        const int32_t count = static_cast<int32_t>(game->levels.size());
        if (count > 0 && levelNumber > count) levelNumber = count;
    }
    if (const ScoreManager* scores = scenes.FindObjectOfType<ScoreManager>())
        targetScore = scores->targetScore;
}

void RaceWatch::OnGameEnd(const std::vector<Character*>& ranked) {
    ++endings;
    if (endings > 1) return;
    endTime = Time::time();
    endFrame = Time::frameCount();
    const ScoreManager* scores = Engine::Get().scenes().FindObjectOfType<ScoreManager>();
    ranking.clear();
    for (const Character* character : ranked) {
        Place place;
        place.name = character ? character->displayName() : std::string("?");
        place.isPlayer = dynamic_cast<const PlayerController*>(character) != nullptr;
        if (scores)
            for (const ScoreData& entry : scores->scoreDataList)
                if (entry.character.Get() == character) place.score = entry.score;
        ranking.push_back(std::move(place));
    }
}

}  // namespace munch
