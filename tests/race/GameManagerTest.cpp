/*
 * Checks how GameManager sets a race up and runs it, in scenes built by code. A test describes its
 * race in a RaceLayout; Race builds the scene, steps one frame, and the test then reads the
 * outcome from the scoreboard, the score list, the recorder or the analytics records. Card and
 * opponent templates are made once per fixture, while pointers to scene objects are refilled by a
 * further Race call. A test that needs more in the scene sets the build hook before calling Race.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "RaceTestSupport.h"
#include "platform/Analytics.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "race/GameManager.h"
#include "race/GameProgressManager.h"
#include "race/Scoreboard.h"
#include "race/Scorecard.h"
#include "screens/CutoutMaskUI_Manager.h"
#include "vines/Vine.h"
#include "vines/VineController.h"

namespace munch::test {
namespace {

// A quarter second is exact in binary, so a run of such frames adds up without rounding; the
// progress test compares floats with EXPECT_EQ and relies on that.
constexpr double kFrame = 0.25;

// What a test race scene is made of; the defaults are the smallest race with opponents.
struct RaceLayout {
    int levelCount = 3;  // level i is named "Level i" and wins at 10 + i
    float playerX = 0.0f;
    std::vector<float> spawnXs{-2.0f, 2.0f};
    std::vector<std::string> names{"A", "B", "C"};
    Vine* vinePrefab = nullptr;  // every level's vine
    int32_t vineCount = 0;
};

class GameManagerTest : public ::testing::Test {
protected:
    // The templates go into the scene manager's template scene, not the race scene, because one
    // test may call Race several times and clone from them again.
    GameManagerTest() {
        Scene& templates = engine.scenes().templates();
        cardTemplate = &MakeScorecard(templates, "Scorecard");
        opponentTemplate = &templates.CreateObject("Opponent").AddComponent<QuietOpponent>();
    }

    // Builds the race scene and runs its first frame, which sets the race up.
    void Race(const RaceLayout& layout) {
        // The builder captures layout by reference, so it has to run before Race returns. Pointers
        // a test saved from an earlier Race refer to the previous scene.
        engine.scenes().OpenScene([&](Scene& s) {
            SceneObject& race = s.CreateObject("Race");
            game = &race.AddComponent<GameManager>();
            scores = &race.AddComponent<ScoreManager>();
            recorder = &race.AddComponent<RaceRecorder>();
            recorder->scores = scores;

            SceneObject& player = s.CreateObject("Player");
            player.node().SetPosition({layout.playerX, 0.0f, 0.0f});
            player.AddComponent<QuietPlayer>();

            scoreboard = &s.CreateObject("Scoreboard");
            content = &scoreboard->CreateChild("Content").node();
            scoreboard->AddComponent<Scoreboard>().scoreBoardContent = content;
            scoreboard->SetActive(false);
            recorder->scoreboardContent = content;

            // Under a moved holder, as a scene may group them: what counts is where they are in the world.
            spawnPoints.clear();
            SceneObject& spawnHolder = s.CreateObject("SpawnPoints");
            spawnHolder.node().SetPosition({0.5f, 0.0f, 3.0f});
            for (std::size_t i = 0; i < layout.spawnXs.size(); ++i) {
                Node& spawn = spawnHolder.CreateChild("Spawn " + std::to_string(i)).node();
                // Sets a world position, which is why tests can compare an opponent's x with
                // spawnXs directly. With the holder at x 0.5, a spawn point at world -2 has local
                // x -2.5, so reading local positions would misplace the opponents.
                spawn.SetPosition({layout.spawnXs[i], 0.0f, 4.0f});
                spawnPoints.push_back(&spawn);
            }

            game->Scoreboard = scoreboard;
            game->scoreCardPrefab = cardTemplate;
            game->enemyPrefab = opponentTemplate;
            game->AINames = layout.names;
            game->spawnPoints.assign(spawnPoints.begin(), spawnPoints.end());
            for (int i = 0; i < layout.levelCount; ++i) {
                auto level = std::make_shared<LevelDataSO>();
                level->name = "Level " + std::to_string(i);
                level->targetScore = 10 + i;
                level->vinePrefab = layout.vinePrefab;
                level->vineCount = layout.vineCount;
                game->levels.push_back(level);
            }
            // Runs last so that a hook can use game and the Player object, and can replace a
            // setting made above, as the conveyor test does with enemyPrefab.
            build(s);
        });
        engine.Step(kFrame);
    }

    // The opponents in spawn-point order (they are cloned to the scene roots in that order).
    std::vector<AIController*> Opponents() { return engine.scenes().FindObjectsOfType<AIController>(); }
    std::vector<std::string> OpponentNames() {
        std::vector<std::string> out;
        for (auto* o : Opponents()) out.push_back(o->sceneObject().name());
        return out;
    }
    // The board from left to right, as the names on the cards.
    std::vector<std::string> Board() const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < content->childCount(); ++i)
            out.push_back(content->child(i).sceneObject().GetComponent<Scorecard>()->nameText->text);
        return out;
    }

    Engine engine;
    Scorecard* cardTemplate = nullptr;
    QuietOpponent* opponentTemplate = nullptr;
    // Hook for extra scene content, empty by default. Once set it runs again on later Race calls,
    // so locals captured by reference must still be alive then.
    std::function<void(Scene&)> build = [](Scene&) {};
    GameManager* game = nullptr;
    ScoreManager* scores = nullptr;
    RaceRecorder* recorder = nullptr;
    SceneObject* scoreboard = nullptr;
    Node* content = nullptr;
    std::vector<Node*> spawnPoints;
};

TEST_F(GameManagerTest, TheStoredCurrentLevelPicksTheLevelDataClampedToTheList) {
    struct Case {
        std::optional<int32_t> stored;
        int levelCount;
        int32_t target;
        std::string reported;
    };
    // Index 7 of 3 levels clamps to 2, hence target 12 and Level 2. With an empty list there is no
    // index to clamp to, so the default target of LevelDataSO applies.
    const Case cases[] = {
        {std::nullopt, 3, 10, "Level 0"},
        {0, 3, 10, "Level 0"},
        {1, 3, 11, "Level 1"},
        {7, 3, 12, "Level 2"},
        {-4, 3, 10, "Level 0"},                 // a corrupt store
        {2, 0, LevelDataSO{}.targetScore, ""},  // no level content: an empty race, not a crash
    };
    for (const Case& c : cases) {
        // Packs both inputs into one trace number: stored 7 with 3 levels prints 73, and an unset
        // value prints -997.
        SCOPED_TRACE(c.stored.value_or(-100) * 10 + c.levelCount);
        engine.prefs().DeleteAll();
        if (c.stored) engine.prefs().SetInt("currentLevel", *c.stored);
        Race({.levelCount = c.levelCount});
        EXPECT_EQ(scores->targetScore, c.target);
        ASSERT_FALSE(engine.analytics().records().empty());
        EXPECT_EQ(engine.analytics().records().back().kind, AnalyticsRecord::Kind::GameStarted);
        EXPECT_EQ(engine.analytics().records().back().level, c.reported);
        EXPECT_EQ(scores->scoreDataList.size(), 3u);
    }
}

TEST_F(GameManagerTest, OpponentsTakeTheSpawnPointsAndDrawTheirNamesWithoutReplacement) {
    std::set<std::vector<std::string>> orders;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        // Seed before Race, since the names are drawn while the race is set up.
        Random::InitState(seed);
        Race({.spawnXs = {-3.0f, 1.0f, 5.0f}, .names = {"A", "B", "C"}});
        std::vector<std::string> names = OpponentNames();
        // Must come before the sort, which turns a correct draw into A, B, C and would make the
        // orders look the same.
        orders.insert(names);
        std::sort(names.begin(), names.end());
        // With as many names as opponents, the sorted list matches only if no name was drawn twice
        // and none left out.
        EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
        const auto opponents = Opponents();
        ASSERT_EQ(opponents.size(), spawnPoints.size());
        for (std::size_t i = 0; i < opponents.size(); ++i)
            EXPECT_EQ(opponents[i]->node().position(), spawnPoints[i]->position());
    }
    EXPECT_GT(orders.size(), 1u) << "the draw should depend on the random source";
}

TEST_F(GameManagerTest, ANamePoolSmallerThanTheSpawnPointsNamesTheRestItself) {
    const std::vector<std::string> pools[] = {{"A"}, {}};
    for (const auto& pool : pools) {
        SCOPED_TRACE(pool.size());
        Race({.spawnXs = {-2.0f, 2.0f, 4.0f}, .names = pool});
        const std::vector<std::string> names = OpponentNames();
        ASSERT_EQ(names.size(), 3u);
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 3u) << "names must differ";
        for (const auto& name : pool) EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
        for (const auto& name : names) {
            EXPECT_FALSE(name.empty());
            EXPECT_EQ(name.find("(Clone)"), std::string::npos);
        }
        EXPECT_EQ(scores->scoreDataList.size(), 4u);
    }
}

TEST_F(GameManagerTest, TheBoardShowsTheHamstersFromLeftToRight) {
    struct Case {
        const char* what;
        float playerX;
        std::vector<float> spawnXs;
        std::vector<std::size_t> board;  // registration indices (0 the player) from left to right
    };
    // Third case: the player is at 3 and the opponents, registered as 1, 2, 3, stand at 1, 3 and
    // -1. Sorted by x that gives 3, 1, then 0 and 2, which share x 3 and keep registration order.
    const Case cases[] = {
        {"player in the middle", 0.0f, {-2.0f, 2.0f}, {1, 0, 2}},
        {"all at one x", 0.0f, {0.0f, 0.0f}, {0, 1, 2}},
        {"ties and spawn order mixed", 3.0f, {1.0f, 3.0f, -1.0f}, {3, 1, 0, 2}},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Enough cards that a sort which is not stable would show it.
    Case crowd{"a crowd at one x", 0.0f, std::vector<float>(24, 0.0f), {}};
    // The bound is inclusive because the player is counted too: 24 opponents give indices 0 to 24.
    // At one x the board must equal registration order.
    for (std::size_t i = 0; i <= crowd.spawnXs.size(); ++i) crowd.board.push_back(i);
    all.push_back(crowd);
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        Race({.playerX = c.playerX, .spawnXs = c.spawnXs, .names = {"A", "B", "C"}});
        ASSERT_EQ(scores->scoreDataList.size(), c.board.size());
        // Registration: the player first, then the spawn points in order.
        EXPECT_EQ(scores->scoreDataList[0].character.Get(),
                  engine.scenes().FindObjectOfType<PlayerController>());
        for (std::size_t i = 1; i < c.board.size(); ++i)
            EXPECT_EQ(scores->scoreDataList[i].scoreCard->characterPos().x, c.spawnXs[i - 1]);
        std::vector<std::string> expected;
        // Turns registration indices into card names, the form Board returns. The pool has three
        // names for up to 24 opponents, so the comparison leans on made-up names being distinct.
        for (std::size_t index : c.board)
            expected.push_back(scores->scoreDataList[index].scoreCard->nameText->text);
        EXPECT_EQ(Board(), expected);
    }
}

TEST_F(GameManagerTest, RaceStartComesAfterRegistrationAndOrderingAndBeforeAnyProgress) {
    Race({.playerX = 0.0f, .spawnXs = {2.0f, -2.0f}, .names = {"A", "B"}});
    ASSERT_FALSE(recorder->log.empty());
    // The spawn points are given as 2, -2, so the board -2,0,2 shows that sorting had already
    // happened when the start was raised, with three hamsters registered and no progress yet.
    EXPECT_EQ(recorder->log.front(), "start registered=3 progress=0 board=-2,0,2");
    EXPECT_EQ(std::count(recorder->log.begin(), recorder->log.end(), recorder->log.front()), 1);
    // Race has stepped a single frame, so progress must begin in the very frame that sets the race
    // up.
    EXPECT_GT(recorder->progressCount, 0);
}

TEST_F(GameManagerTest, ProgressIsRealSecondsSinceSetUpOverTheLevelLength) {
    Race({});
    ASSERT_EQ(game->levelLength, 30.0f);
    // Game time runs at half speed; the clock must not care.
    Time::SetTimeScale(0.5f);
    // 15 of 30 real seconds give 0.5; scaled game time would have reached only 7.5 seconds, or
    // 0.25.
    engine.StepSeconds(15.0, kFrame);
    EXPECT_EQ(recorder->lastProgress, 0.5f);
    // 45 seconds in total: progress runs on past 1 and is not capped.
    engine.StepSeconds(30.0, kFrame);
    EXPECT_EQ(recorder->lastProgress, 1.5f);
}

TEST_F(GameManagerTest, SetUpShowsTheBoardHidesTheStartObjectsAndTheEndObjectsWaitForTheBoosterEnd) {
    SceneObject *hint = nullptr, *podium = nullptr;
    build = [&](Scene& s) {
        hint = &s.CreateObject("Hint");
        podium = &s.CreateObject("Podium");
        podium->SetActive(false);
        game->disableOnGameStart = {hint};
        game->enableOnGameEnd = {podium};
    };
    Race({});
    EXPECT_TRUE(scoreboard->activeSelf());
    EXPECT_FALSE(hint->activeSelf());
    EXPECT_FALSE(podium->activeSelf());
    CutoutMaskUI_Manager::OnGameEndBoosterEnd.Raise();
    EXPECT_TRUE(podium->activeSelf());
}

TEST_F(GameManagerTest, EveryConveyorCopiesTheRaceVinesWhichThenLeavePlay) {
    Scene& templates = engine.scenes().templates();
    Vine& vineTemplate = templates.CreateObject("Vine").AddComponent<Vine>();
    // A separate template, because the fixture's opponent is made without a conveyor; cloning this
    // one gives an opponent its own VineController.
    SceneObject& opponentWithConveyor = templates.CreateObject("Opponent");
    opponentWithConveyor.AddComponent<QuietOpponent>();
    opponentWithConveyor.CreateChild("Conveyor").AddComponent<VineController>();
    build = [&](Scene& s) {
        s.FindObject("Player")->CreateChild("Conveyor").AddComponent<VineController>();
        game->enemyPrefab = opponentWithConveyor.GetComponent<QuietOpponent>();
    };
    Race({.vinePrefab = &vineTemplate, .vineCount = 3});

    std::vector<Vine*> raceVines;
    // The true flag includes inactive objects; the race's own vines are expected to be switched
    // off by now and would otherwise be missed.
    game->sceneObject().GetComponentsInChildren<Vine>(raceVines, true);
    ASSERT_EQ(raceVines.size(), 3u);
    for (const Vine* vine : raceVines) EXPECT_FALSE(vine->sceneObject().activeSelf());

    const auto conveyors = engine.scenes().FindObjectsOfType<VineController>();
    ASSERT_EQ(conveyors.size(), 3u) << "the player and two opponents";
    for (const VineController* conveyor : conveyors) {
        ASSERT_EQ(conveyor->spawnedVines.size(), 3u);
        for (const auto& copy : conveyor->spawnedVines) {
            ASSERT_TRUE(copy);
            EXPECT_TRUE(copy->sceneObject().activeInHierarchy());
            EXPECT_EQ(std::find(raceVines.begin(), raceVines.end(), copy.Get()), raceVines.end());
        }
    }
}

}  // namespace
}  // namespace munch::test
