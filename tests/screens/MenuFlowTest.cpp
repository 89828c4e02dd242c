/*
 * Drives the screens before a race without real input: the splash, the start menu, the main menu
 * and the level panel. Scene changes are followed by registering empty scenes and reading the
 * active build index after a step, because a requested load stays pending until then. The menu
 * tests add a one-hole overlay and check that loading waits for it to close. The level tests store
 * a level first, then build the panel and compare the whole page of tickers as one line of text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/Tween.h"
#include "platform/UI.h"
#include "race/GameProgressManager.h"
#include "screens/CutoutHole_UITransition.h"
#include "screens/CutoutMaskUI_Manager.h"
#include "screens/LevelPanel.h"
#include "screens/LevelTicker.h"
#include "screens/MainMenuManager.h"
#include "screens/SplashView.h"
#include "screens/StartScreenManager.h"

using namespace munch;

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr float kHoleTime = 0.5f;  // closes in 0.5 s, opens in 1.5 s

// An overlay with one hole, at the roots of `scene`.
CutoutHole_UITransition& AddOverlay(Scene& scene) {
    // The overlay becomes the scene's first root when this is called first, which the main menu
    // test relies on to find the manager.
    auto& root = scene.CreateObject("Overlay");
    root.AddComponent<Canvas>();
    auto& manager = root.AddComponent<CutoutMaskUI_Manager>();
    auto& holeObject = root.CreateChild("Hole");
    holeObject.AddComponent<UIRect>();
    auto& hole = holeObject.AddComponent<CutoutHole_UITransition>();
    hole.transitionTime = kHoleTime;
    manager.cutouts.emplace_back(&hole);
    return hole;
}

float HoleWidth(const CutoutHole_UITransition& hole) {
    return hole.rectTransform->sizeDelta.x;
}

// What the overlay looked like when the menu announced itself.
class MenuLoadProbe : public Component {
    MUNCH_COMPONENT(MenuLoadProbe)
public:
    // Heard dereferences this, so it must be set before the menu announces itself.
    Ref<CutoutHole_UITransition> hole;
    int heard = 0;
    // No real width is negative, so -1 cannot be mistaken for a shut hole, whose width is 0.
    float holeWidthThen = -1.0f;
    std::size_t tweensThen = 0;
    void OnActivate() override {
        StartScreenManager::OnStartMenuLoadEvent.Subscribe(this, &MenuLoadProbe::Heard);
    }
    void OnDeactivate() override {
        StartScreenManager::OnStartMenuLoadEvent.Unsubscribe(this, &MenuLoadProbe::Heard);
    }
    void Heard() {
        ++heard;
        holeWidthThen = HoleWidth(*hole);
        // A count above zero at this moment shows that the opening tween was started before the
        // announcement and not after it.
        tweensThen = Engine::Get().tweens().activeCount();
    }
};

// The scene has no content; it exists so that a load of this index can succeed and be seen in the
// active build index.
void RegisterEmpty(Engine& engine, int index) {
    engine.scenes().Register(index, "Scene" + std::to_string(index), [](Scene&) {});
}

// ---- Splash -------------------------------------------------------------------------------------

TEST(SplashViewTest, DefaultSplashLoadsTheStartMenuWhenItsAnimationEnds) {
    Engine engine;
    SplashView* splash = nullptr;
    // The builder runs when the scene is loaded, not here, so `splash` stays null until the load
    // and the step below have happened.
    engine.scenes().Register(
        0, "Splash", [&](Scene& s) { splash = &s.CreateObject("Splash").AddComponent<SplashView>(); });
    RegisterEmpty(engine, 1);
    engine.scenes().LoadScene(0);
    engine.Step(kFrame);
    ASSERT_EQ(engine.scenes().activeBuildIndex(), 0);

    // The clip's completion reaches the view as an animation event.
    EXPECT_TRUE(splash->OnAnimationEvent("OnAnimationComplete"));
    engine.Step(kFrame);
    EXPECT_EQ(engine.scenes().activeBuildIndex(), 1);
}

TEST(SplashViewTest, WithoutAutoNextTheSceneDataDecidesAndNextSceneLoadsTheChosenIndex) {
    Engine engine;
    SplashView* splash = nullptr;
    engine.scenes().OpenScene(
        [&](Scene& s) {
            splash = &s.CreateObject("Splash").AddComponent<SplashView>();
            // With this off, the end of the animation must not load anything by itself; it only
            // raises the event that scene data can attach to.
            splash->autoNextScene = false;
            splash->nextSceneIndex = 2;
        },
        0);
    // Both scenes are registered so that the result tells them apart: simply moving on from scene
    // 0 would end in 1, while the chosen index leads to 2.
    RegisterEmpty(engine, 1);
    RegisterEmpty(engine, 2);

    splash->OnAnimationComplete();  // nothing attached: nothing happens
    EXPECT_FALSE(engine.scenes().hasPendingLoad());

    int raised = 0;
    splash->onSplashAnimationComplete.SubscribeCallback([&] { ++raised; });
    splash->OnAnimationComplete();
    engine.Step(kFrame);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(engine.scenes().activeBuildIndex(), 0);

    splash->NextScene();
    engine.Step(kFrame);
    EXPECT_EQ(engine.scenes().activeBuildIndex(), 2);
}

// ---- Start menu ---------------------------------------------------------------------------------

struct StartMenu {
    StartScreenManager* manager = nullptr;
    CutoutHole_UITransition* hole = nullptr;
    MenuLoadProbe* probe = nullptr;
};

// Fills a struct owned by the test instead of returning one, because a registered scene is built
// later, inside a step.
void BuildStartMenu(Scene& s, StartMenu& out, bool withOverlay = true) {
    if (withOverlay) out.hole = &AddOverlay(s);
    out.manager = &s.CreateObject("StartScreen").AddComponent<StartScreenManager>();
    // The probe reads the hole's width, so it is left out where there is no hole.
    if (withOverlay) {
        out.probe = &s.CreateObject("Probe").AddComponent<MenuLoadProbe>();
        out.probe->hole = out.hole;
    }
}

TEST(StartScreenManagerTest, FirstFrameSnapsTheOverlayShutStartsOpeningItThenAnnounces) {
    Engine engine;
    StartMenu menu;
    engine.scenes().OpenScene([&](Scene& s) { BuildStartMenu(s, menu); }, 1);
    // Puts the hole at the wrong end on purpose: a menu that skipped the snap would begin its
    // opening at full width and fail the checks below.
    menu.hole->SetOpen();  // as the previous scene might have left it
    EXPECT_EQ(engine.targetFrameRate, 300) << "set on creation";
    EXPECT_EQ(menu.manager->uiTransition.Get(), engine.scenes().FindObjectOfType<CutoutMaskUI_Manager>());
    EXPECT_EQ(menu.probe->heard, 0);

    engine.Step(kFrame);
    EXPECT_EQ(menu.probe->heard, 1);
    EXPECT_EQ(menu.probe->holeWidthThen, 0.0f) << "snapped shut before the announcement";
    EXPECT_GT(menu.probe->tweensThen, 0u) << "the opening had begun";
    EXPECT_GT(HoleWidth(*menu.hole), 0.0f);
    // One frame is a ninetieth of the 1.5 s opening, so a hole that started from shut is still
    // narrow.
    EXPECT_LT(HoleWidth(*menu.hole), 100.0f) << "opening from shut, not from where it was";

    engine.StepSeconds(2.0);
    EXPECT_EQ(HoleWidth(*menu.hole), menu.hole->OpenSizeOnScreen().x);
    EXPECT_EQ(menu.probe->heard, 1);
}

TEST(StartScreenManagerTest, StartGameLoadsTheNextBuildIndexOnlyOnceTheOverlayHasClosed) {
    Engine engine;
    StartMenu menu;
    engine.scenes().Register(1, "StartMenu", [&](Scene& s) { BuildStartMenu(s, menu); });
    RegisterEmpty(engine, 2);
    engine.scenes().LoadScene(1);
    // Two seconds let the scene load and its 1.5 s opening finish, so the close below starts from
    // a hole at rest.
    engine.StepSeconds(2.0);
    ASSERT_EQ(engine.scenes().activeBuildIndex(), 1);

    menu.manager->StartGame();
    // At 0.25 s the hole is half-way through its close, and a load must not even have been
    // requested.
    engine.StepSeconds(kHoleTime / 2);
    EXPECT_FALSE(engine.scenes().hasPendingLoad());
    EXPECT_EQ(engine.scenes().activeBuildIndex(), 1);
    // The other half of the close plus three frames, which leave room for its last step and for
    // the load that follows it.
    engine.StepSeconds(kHoleTime / 2 + 3 * kFrame);
    EXPECT_EQ(engine.scenes().activeBuildIndex(), 2);
}

TEST(StartScreenManagerTest, MenuWithoutOverlayStillAnnouncesAndStarts) {
    Engine engine;
    StartMenu menu;
    engine.scenes().OpenScene([&](Scene& s) { BuildStartMenu(s, menu, false); }, 1);
    RegisterEmpty(engine, 2);
    engine.Step(kFrame);
    // There is no close to wait for, so the load must be under way at once and a single step has
    // to reach scene 2.
    menu.manager->StartGame();
    engine.Step(kFrame);
    EXPECT_EQ(engine.scenes().activeBuildIndex(), 2);
}

TEST(MainMenuManagerTest, StartGameCoversTheScreenAndGoesNowhere) {
    Engine engine;
    CutoutHole_UITransition* hole = nullptr;
    MainMenuManager* mainMenu = nullptr;
    engine.scenes().OpenScene(
        [&](Scene& s) {
            hole = &AddOverlay(s);
            mainMenu = &s.CreateObject("MainMenu").AddComponent<MainMenuManager>();
            // Depends on AddOverlay having run first; with the main menu created before it, the
            // front root would have no overlay manager.
            mainMenu->cutoutManager = s.roots().front()->GetComponent<CutoutMaskUI_Manager>();
        },
        1);
    // Scene 2 exists, so staying in scene 1 shows that no load was asked for, not that one had
    // nowhere to go.
    RegisterEmpty(engine, 2);
    hole->SetOpen();
    mainMenu->StartGame();
    // Twice the time the close needs, so a load started by its completion would have shown.
    engine.StepSeconds(1.0);
    EXPECT_EQ(HoleWidth(*hole), 0.0f);
    EXPECT_FALSE(engine.scenes().hasPendingLoad());
    EXPECT_EQ(engine.scenes().activeBuildIndex(), 1);
}

// ---- Level panel --------------------------------------------------------------------------------

// The three pictures as short names, so that a whole page reads as one line.
LevelTicker& AddTicker(SceneObject& parent, int i) {
    auto& object = parent.CreateChild("Ticker" + std::to_string(i));
    // A picture that matches none of the three states, so a ticker that was never filled in can be
    // recognised.
    object.AddComponent<Image>().sprite = "blank";
    auto& ticker = object.AddComponent<LevelTicker>();
    ticker.levelComplete = "done";
    ticker.levelInprogress = "now";
    ticker.levelNotComplete = "ahead";
    ticker.levelText = &object.CreateChild("Number").AddComponent<Text>();
    return ticker;
}

// Joins the tickers as "number:picture" with spaces between them, for example "1:done 2:now
// 3:ahead"; no tickers give an empty string.
std::string Page(const std::vector<LevelTicker*>& tickers) {
    std::string line;
    for (const LevelTicker* t : tickers)
        line += (line.empty() ? "" : " ") + t->levelText->text + ":" + t->image->sprite;
    return line;
}

struct PageCase {
    int entries;
    int32_t storedLevel;  // zero-based, as stored
    const char* page;
};

class LevelPanelPageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(LevelPanelPageTest, ShowsThePageHoldingTheCurrentLevel) {
    const PageCase& c = GetParam();
    Engine engine;
    // Stored before the scene is built, so the panel finds it when it sets itself up. The store is
    // static, so the test sets its own value instead of counting on what an earlier one left.
    GameProgressManager::currentLevel(c.storedLevel);
    LevelPanel* panel = nullptr;
    std::vector<LevelTicker*> tickers;
    engine.scenes().OpenScene([&](Scene& s) {
        auto& root = s.CreateObject("Panel");
        panel = &root.AddComponent<LevelPanel>();
        for (int i = 0; i < c.entries; ++i) {
            tickers.push_back(&AddTicker(root, i));
            panel->levelTickers.emplace_back(tickers.back());
        }
    });
    engine.Step(kFrame);
    EXPECT_EQ(panel->levelTickerCount, c.entries);
    EXPECT_EQ(panel->currentLevel, c.storedLevel + 1);
    EXPECT_EQ(Page(tickers), c.page);
}

// A page starts at (stored / entries) * entries + 1 in whole numbers. With 5 entries, stored level
// 4 gives 1 and is the last on its page, while 5 gives 6 and opens the next. The one-entry case,
// stored 6, always has its level as the whole page: 7.
INSTANTIATE_TEST_SUITE_P(Pages, LevelPanelPageTest,
                         ::testing::Values(PageCase{5, 0, "1:now 2:ahead 3:ahead 4:ahead 5:ahead"},
                                           PageCase{5, 4, "1:done 2:done 3:done 4:done 5:now"},
                                           PageCase{5, 5, "6:now 7:ahead 8:ahead 9:ahead 10:ahead"},
                                           PageCase{5, 9, "6:done 7:done 8:done 9:done 10:now"},
                                           PageCase{3, 0, "1:now 2:ahead 3:ahead"},
                                           PageCase{3, 2, "1:done 2:done 3:now"},
                                           PageCase{3, 3, "4:now 5:ahead 6:ahead"}, PageCase{1, 6, "7:now"}));

// With no entries there is no page size to divide by, yet the level must still be worked out:
// stored 3 becomes 4.
TEST(LevelPanelTest, PanelWithoutEntriesShowsNothingAndSurvives) {
    Engine engine;
    GameProgressManager::currentLevel(3);
    LevelPanel* panel = nullptr;
    engine.scenes().OpenScene([&](Scene& s) { panel = &s.CreateObject("Panel").AddComponent<LevelPanel>(); });
    engine.Step(kFrame);
    EXPECT_EQ(panel->levelTickerCount, 0);
    EXPECT_EQ(panel->currentLevel, 4);
}

struct TickerCase {
    // A plain integer instead of the enum, so that a value outside its three types can be passed
    // as well.
    int32_t type;
    int32_t level;
    const char* shows;  // "text:picture"
};

class LevelTickerInitializeTest : public ::testing::TestWithParam<TickerCase> {};

TEST_P(LevelTickerInitializeTest, ShowsThePictureOfItsTypeAndTheNumber) {
    const TickerCase& c = GetParam();
    Engine engine;
    LevelTicker* ticker = nullptr;
    engine.scenes().OpenScene([&](Scene& s) { ticker = &AddTicker(s.CreateObject("Panel"), 0); });
    // Gives the text a known value, so the case with an invalid type can show that neither text
    // nor picture was touched.
    ticker->levelText->text = "-";
    ticker->Initialize(static_cast<LevelTickerType>(c.type), c.level);
    EXPECT_EQ(Page({ticker}), c.shows);
}

// The level is shown just as it is passed in, without the step from zero-based to one-based that
// the panel makes: 3 appears as "3".
INSTANTIATE_TEST_SUITE_P(Types, LevelTickerInitializeTest,
                         ::testing::Values(TickerCase{0, 3, "3:done"}, TickerCase{1, 7, "7:now"},
                                           TickerCase{2, 12, "12:ahead"},
                                           TickerCase{3, 9, "-:blank"}));  // not a type: untouched

}  // namespace
