// The race scene's conductor: sets the race up from the current level and runs its progress clock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Subscriptions.h"
#include "shared/LevelDataSO.h"
#include "shared/RaceEvents.h"

namespace munch {

class Scorecard;
class ScoreManager;
class PlayerController;
class AIController;

class GameManager : public Component, public GameManagerEvents {
    MUNCH_COMPONENT(GameManager)
public:
    Ref<SceneObject> Scoreboard;
    Ref<Scorecard> scoreCardPrefab;
    float levelLength = 30.0f;
    std::vector<std::shared_ptr<const LevelDataSO>> levels;
    std::vector<Ref<SceneObject>> disableOnGameStart;
    std::vector<Ref<SceneObject>> enableOnGameEnd;
    std::vector<Ref<Node>> spawnPoints;
    Ref<AIController> enemyPrefab;
    std::vector<std::string> AINames;
    Ref<ScoreManager> scoreManager;
    Ref<PlayerController> playerController;

    // levels[min(currentLevel, levels.size() - 1)], read anew at each use. Without any level (a content
    // fault the level loader reports) it is a blank level with the defaults, which builds no vines.
    const LevelDataSO& currentLevelDataSO() const;

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnActivate() override;

    void StartGame();
    void OnGameEndBoosterEndListener();

private:
    Sequence RunGameProgressTimer();

    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
