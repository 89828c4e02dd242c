/*
 * Checks how GameProgressManager stores levels, reports a race result and leaves the race scene.
 * The menu and race scenes are registered with builders that count their loads, so a test can tell
 * which one was opened and when. A typical test stores the two level values, opens the race,
 * raises the game end event with a ranking and may then call an end panel action. An optional
 * overlay with a slow hole delays the scene load, which lets tests look at the state in between.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RaceTestSupport.h"
#include "platform/Analytics.h"
#include "platform/Prefs.h"
#include "race/GameProgressManager.h"
#include "race/ScoreManager.h"
#include "screens/CutoutHole_UITransition.h"
#include "screens/CutoutMaskUI_Manager.h"

namespace munch::test {
namespace {

constexpr int kMenuScene = 1;
constexpr int kRaceScene = 2;

class GameProgressManagerTest : public ::testing::Test {
protected:
    GameProgressManagerTest() {
        engine.scenes().Register(kMenuScene, "Menu", [this](Scene&) { ++menuLoads; });
        engine.scenes().Register(kRaceScene, "Race", [this](Scene& s) {
            ++raceLoads;
            Build(s);
        });
    }

    // The race scene as far as progression sees it: the player, one opponent and maybe the overlay.
    void Build(Scene& s) {
        // Runs again when the race scene is reloaded, so these pointers then refer to the new
        // scene's objects.
        progress = &s.CreateObject("Progress").AddComponent<GameProgressManager>();
        player = &s.CreateObject("Player").AddComponent<QuietPlayer>();
        rival = &s.CreateObject("Rival").AddComponent<QuietOpponent>();
        // An overlay without holes closes at once, so its follow-up runs within the call.
        if (!withOverlay) return;
        SceneObject& overlay = s.CreateObject("Overlay");
        auto& manager = overlay.AddComponent<CutoutMaskUI_Manager>();
        if (!withHole) return;
        // A hole that takes its time to close, as the game's does.
        SceneObject& holeObject = overlay.CreateChild("Hole");
        holeObject.AddComponent<UIRect>();
        auto& hole = holeObject.AddComponent<CutoutHole_UITransition>();
        hole.transitionTime = 0.5f;
        manager.cutouts.emplace_back(&hole);
    }
    void OpenRace() {
        // Passes its own builder rather than the registered one, so opening the race here does not
        // add to raceLoads.
        engine.scenes().OpenScene([this](Scene& s) { Build(s); }, kRaceScene, "Race");
        engine.Step(1.0 / 60);
    }
    void Store(int32_t current, int32_t unlocked) {
        engine.prefs().SetInt("currentLevel", current);
        engine.prefs().SetInt("unlockedLevel", unlocked);
    }
    // First place decides the win: swapping the two entries turns a win into a loss. OpenRace must
    // have run, since it fills player and rival.
    void EndRace(bool playerWins) {
        std::vector<Character*> ranking{player, rival};
        if (!playerWins) std::swap(ranking[0], ranking[1]);
        ScoreManager::OnGameEndEvent.Raise(ranking);
    }
    std::pair<int32_t, int32_t> Stored() const {
        return {GameProgressManager::currentLevel(), GameProgressManager::unlockedLevel()};
    }

    Engine engine;
    bool withOverlay = false;
    // Has an effect only together with withOverlay, because Build otherwise returns before
    // reaching it.
    bool withHole = false;
    int menuLoads = 0;
    int raceLoads = 0;
    GameProgressManager* progress = nullptr;
    QuietPlayer* player = nullptr;
    QuietOpponent* rival = nullptr;
};

TEST_F(GameProgressManagerTest, AnEmptyStoreStartsAtTheFirstLevel) {
    EXPECT_EQ(Stored(), std::make_pair(0, 0));
}

TEST_F(GameProgressManagerTest, TheCurrentLevelNeverGoesBelowZeroTheUnlockedLevelIsStoredAsGiven) {
    const std::pair<int32_t, int32_t> currentCases[] = {{-5, 0}, {0, 0}, {3, 3}, {1000, 1000}};
    for (const auto& [given, stored] : currentCases) {
        GameProgressManager::currentLevel(given);
        // The fallback -99 is not an expected value, so a missing key cannot pass for a stored
        // one.
        EXPECT_EQ(engine.prefs().GetInt("currentLevel", -99), stored) << given;
    }
    GameProgressManager::unlockedLevel(-1);
    EXPECT_EQ(engine.prefs().GetInt("unlockedLevel", -99), -1);
}

TEST_F(GameProgressManagerTest, TheRaceResultIsReportedAndAWinAdvancesTheLevels) {
    struct Case {
        const char* what;
        int32_t current, unlocked;
        bool win;
        int32_t nextCurrent, nextUnlocked;
    };
    // A win adds one to the current level; the unlocked level rises only if it would fall behind.
    // From 1 and 3 a win gives 2 and 3, from 2 and 2 it gives 3 and 3.
    const Case cases[] = {
        {"first win", 0, 0, true, 1, 1},
        {"win at the frontier", 2, 2, true, 3, 3},
        {"win of a replayed level", 1, 3, true, 2, 3},
        {"loss", 0, 0, false, 0, 0},
        {"loss of a replayed level", 4, 6, false, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store(c.current, c.unlocked);
        OpenRace();
        EndRace(c.win);
        EXPECT_EQ(Stored(), std::make_pair(c.nextCurrent, c.nextUnlocked));
        EXPECT_EQ(progress->hasWon, c.win);
        const AnalyticsRecord& report = engine.analytics().records().back();
        EXPECT_EQ(report.kind, AnalyticsRecord::Kind::GameFinished);
        EXPECT_EQ(report.completed, c.win);
        EXPECT_EQ(report.score, c.win ? 1.0f : 0.0f);
    }
}

TEST_F(GameProgressManagerTest, TheEndPanelActionsLoadTheirSceneOnlyOnceTheOverlayHasClosed) {
    enum class Action { Continue, Retry, Menu };
    struct Case {
        const char* what;
        Action action;
        bool win;
        bool overlay;
        int loadedScene;
        std::pair<int32_t, int32_t> stored;  // from current 3, unlocked 3
    };
    // A win moves 3, 3 to 4, 4 and continue keeps that; retry takes the current level back to 3
    // and leaves 4 unlocked. After a loss there is nothing to take back.
    const Case cases[] = {
        {"continue after a win", Action::Continue, true, true, kRaceScene, {4, 4}},
        {"retry after a win replays the level won", Action::Retry, true, false, kRaceScene, {3, 4}},
        {"retry after a loss", Action::Retry, false, true, kRaceScene, {3, 3}},
        {"menu after a win", Action::Menu, true, false, kMenuScene, {4, 4}},
        {"menu after a loss", Action::Menu, false, true, kMenuScene, {3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The overlay, where there is one, takes half a second to close, as the game's does.
        withOverlay = withHole = c.overlay;
        Store(3, 3);
        OpenRace();
        EndRace(c.win);
        // Resets the counters after set-up, so the sums below cover the action alone.
        menuLoads = raceLoads = 0;
        switch (c.action) {
            case Action::Continue:
                progress->ContinueNextLevel();
                break;
            case Action::Retry:
                progress->RetryLevel();
                break;
            case Action::Menu:
                progress->MainMenu();
                break;
        }
        // Checked before stepping: the level values change within the call, not when the scene
        // loads.
        EXPECT_EQ(Stored(), c.stored);
        if (c.overlay) {
            // 20 frames are 0.33 seconds, short of the hole's 0.5; the 12 that follow reach 0.53,
            // past it.
            engine.StepFrames(20, 1.0 / 60);
            EXPECT_EQ(menuLoads + raceLoads, 0) << "nothing loads while the overlay is closing";
            engine.StepFrames(12, 1.0 / 60);
        }
        engine.Step(1.0 / 60);
        EXPECT_EQ(engine.scenes().activeBuildIndex(), c.loadedScene);
        EXPECT_EQ(menuLoads + raceLoads, 1);
    }
}

// Two taps on retry 50 ms apart both get in while the overlay is still closing; the win's advance is
// undone once, so a win at level 3 followed by a double tap replays level 3, not level 2.
TEST_F(GameProgressManagerTest, RetryTappedTwiceBeforeTheOverlayClosesStepsBackOnce) {
    withOverlay = withHole = true;
    Store(3, 3);
    OpenRace();
    EndRace(true);
    ASSERT_EQ(Stored(), std::make_pair(4, 4));
    raceLoads = 0;
    progress->RetryLevel();
    engine.StepFrames(3, 1.0 / 60);
    ASSERT_EQ(raceLoads, 0) << "the overlay is still closing";
    // No reload has happened yet, so this is the same object as in the first tap, and the second
    // call must not repeat the step back.
    progress->RetryLevel();
    EXPECT_EQ(Stored(), std::make_pair(3, 4));
    engine.StepFrames(60, 1.0 / 60);
    // At least one load, not exactly one: what matters is that the level still reads 3 once the
    // race has reopened.
    EXPECT_GE(raceLoads, 1);
    EXPECT_EQ(Stored(), std::make_pair(3, 4));
}

}  // namespace
}  // namespace munch::test
