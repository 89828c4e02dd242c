// Back (Escape, a phone's Back, a pad's B) in the real scenes, pressed through the input as the window
// delivers it: it folds the menu's settings drawer in before it ever leaves the game, quits from the
// bare menu, and leaves the race and its ceremony alone until the end panel offers the way back.
#include <gtest/gtest.h>

#include "app/AutoplayBot.h"
#include "app/BackAction.h"
#include "app/KeyboardControls.h"
#include "content/Content.h"
#include "content/ScreenKit.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "race/GameProgressManager.h"
#include "screens/SettingsWidget.h"

namespace munch {
namespace {

constexpr double kFrame = 1.0 / 60.0;

class BackActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto error = RegisterContent(engine, ContentOptions{MUNCH_SOURCE_ASSETS}))
            FAIL() << error->Message();
    }

    void Run(double seconds) {
        const double until = Time::time() + seconds;
        while (Time::time() < until - 1e-9) Frame();
    }
    void Frame() {
        engine.Step(kFrame);
        keys.AfterFrame(engine);
    }
    // A press and release of Back, one frame each, as the backend reports the key.
    void PressBack() {
        engine.input().PushKeyDown(Key::Back);
        Frame();
        engine.input().PushKeyUp(Key::Back);
        Frame();
    }
    // A tap at the centre of the named object's button, through the touch path.
    void Tap(const char* name) {
        SceneObject* object = engine.scenes().activeScene()->FindObject(name);
        ASSERT_NE(object, nullptr) << name;
        ASSERT_TRUE(engine.ui().PressAt(*object->GetComponent<Button>())) << name;
        Frame();
        Frame();
    }
    bool Showing(const char* name) {
        const SceneObject* object = engine.scenes().activeScene()->FindObject(name);
        return object && object->activeInHierarchy();
    }

    Engine engine;
    KeyboardControls keys;
};

TEST_F(BackActionTest, OnTheMenuBackClosesTheOpenDrawerFirstAndOnlyThenQuits) {
    // The splash is left alone: it hands over to the menu on its own.
    engine.scenes().LoadScene(kSplashScene);
    Run(0.3);
    PressBack();
    EXPECT_FALSE(engine.quitRequested);
    Run(4.0);
    ASSERT_EQ(engine.scenes().activeBuildIndex(), kStartMenuScene);

    Tap(screens::kSettingsGear);
    Run(0.5);
    const SettingsWidget* widget = engine.scenes().FindObjectOfType<SettingsWidget>();
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isOpen);
    ASSERT_TRUE(Showing("SoundButton"));

    PressBack();
    EXPECT_FALSE(engine.quitRequested) << "Back with the drawer open must not leave the game";
    EXPECT_FALSE(widget->isOpen);
    Run(0.5);
    EXPECT_FALSE(Showing("SoundButton")) << "the drawer has folded in";
    EXPECT_EQ(engine.scenes().activeBuildIndex(), kStartMenuScene);

    // Nothing open any more: the next Back asks to quit.
    PressBack();
    EXPECT_TRUE(engine.quitRequested);
}

TEST_F(BackActionTest, InTheRaceAndItsCeremonyBackDoesNothingUntilTheEndPanelOffersTheMenu) {
    GameProgressManager::currentLevel(0);
    engine.scenes().LoadScene(kRaceScene);
    AutoplayBot bot;
    // Mid-race: the race runs on, in the same scene.
    Run(8.0);
    PressBack();
    EXPECT_FALSE(engine.quitRequested);
    EXPECT_FALSE(engine.scenes().hasPendingLoad());
    Run(1.0);
    EXPECT_EQ(engine.scenes().activeBuildIndex(), kRaceScene);
    EXPECT_FALSE(Showing(screens::kEndPanel));

    // Let the bot finish the race; Back during the ceremony changes nothing either.
    for (int frame = 0; frame < 60 * 300 && Showing("LeftButton"); ++frame) {
        Frame();
        bot.AfterFrame(engine);
    }
    ASSERT_FALSE(Showing("LeftButton")) << "the race did not end";
    PressBack();
    Run(2.0);
    EXPECT_FALSE(engine.quitRequested);
    EXPECT_EQ(engine.scenes().activeBuildIndex(), kRaceScene);

    // The end panel is up: Back is its Menu button, and the menu comes.
    for (int frame = 0; frame < 60 * 10 && !Showing(screens::kEndPanel); ++frame) Frame();
    ASSERT_TRUE(Showing(screens::kEndPanel));
    Run(1.0);
    PressBack();
    Run(1.5);
    EXPECT_FALSE(engine.quitRequested);
    EXPECT_EQ(engine.scenes().activeBuildIndex(), kStartMenuScene);
}

}  // namespace
}  // namespace munch
