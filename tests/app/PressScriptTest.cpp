// Scripted presses: how `--press NAME@SECONDS` is read, and that each press reaches the game as a
// finger's touch (or the Back key) would, on the menu, in the race and on the end panel.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AutoplayBot.h"
#include "app/PressScript.h"
#include "content/Content.h"
#include "content/ScreenKit.h"
#include "hamsters/LaneSwitcher.h"
#include "hamsters/PlayerController.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/UI.h"
#include "screens/SettingsWidget.h"

namespace munch {
namespace {

// Covers each name once, with times in several spellings: no decimals, no leading zero, and an
// exponent, where 1e1 means 10. The name is also turned back into text and compared with the part
// before '@', so ParsePress and PressName have to agree.
TEST(PressScript, ReadsANameAndAGameTime) {
    const struct {
        const char* text;
        PressTarget target;
        double at;
    } good[] = {{"left@6.0", PressTarget::Left, 6.0},  {"right@6", PressTarget::Right, 6.0},
                {"play@0", PressTarget::Play, 0.0},    {"next@12.25", PressTarget::Next, 12.25},
                {"retry@.5", PressTarget::Retry, 0.5}, {"menu@30", PressTarget::Menu, 30.0},
                {"shop@1e1", PressTarget::Shop, 10.0}, {"settings@2.5", PressTarget::Settings, 2.5},
                {"back@3", PressTarget::Back, 3.0}};
    for (const auto& c : good) {
        ScriptedPress press;
        const auto error = ParsePress(c.text, press);
        // The message is only evaluated when the expectation fails, so *error is read only when
        // there is an error.
        EXPECT_FALSE(error) << c.text << ": " << *error;
        EXPECT_EQ(press.target, c.target) << c.text;
        EXPECT_DOUBLE_EQ(press.at, c.at) << c.text;
        const std::string text = c.text;
        EXPECT_EQ(PressName(press.target), text.substr(0, text.find('@')));
    }
}

// The expected text tells which check refuses the input: no '@' at all, an unknown name, or a bad
// time. "left@@1" must fail on its name, which fits a split at the last '@'. "-0" is refused for
// its sign although its value is zero, and 1e999 because it overflows a double.
TEST(PressScript, RefusesUnknownNamesAndTimesThatAreNotSecondsFromZeroOn) {
    const struct {
        const char* text;
        const char* says;
    } bad[] = {{"left", "NAME@SECONDS"},
               {"", "NAME@SECONDS"},
               {"@1", "no button"},
               {"jump@1", "no button"},
               {"Left@1", "no button"},
               {"left@@1", "no button"},
               {"left@", "finite number"},
               {"left@-1", "finite number"},
               {"left@-0", "finite number"},
               {"left@+1", "finite number"},
               {"left@ 1", "finite number"},
               {"left@nan", "finite number"},
               {"left@inf", "finite number"},
               {"left@1e999", "finite number"},
               {"left@1.5s", "finite number"},
               {"left@0x", "finite number"}};
    for (const auto& c : bad) {
        ScriptedPress press;
        const auto error = ParsePress(c.text, press);
        // Has to be an ASSERT, since the next line dereferences the error.
        ASSERT_TRUE(error) << "\"" << c.text << "\" was taken";
        EXPECT_NE(error->find(c.says), std::string::npos) << c.text << ": " << *error;
        // Searching for an empty string succeeds in any message, so the check would prove nothing
        // for that row.
        if (*c.text) {
            EXPECT_NE(error->find(c.text), std::string::npos) << "the message quotes the input: " << *error;
        }
    }
}

// The game on a phone screen, with a script of presses run after every frame as the program does.
class Scripted : public ::testing::Test {
protected:
    void SetUp() override {
        const auto error = RegisterContent(engine_, ContentOptions{MUNCH_SOURCE_ASSETS});
        ASSERT_FALSE(error) << error->Message();
        engine_.input().SetScreenSize(540, 960);
    }
    // `until` is a point on the game clock, not a duration, so one script can be carried on
    // through several calls. The small tolerance avoids an extra frame when the summed steps of
    // 1/60 s end a hair short of it. The script comes last, so it acts on the frame just stepped,
    // after the bot.
    void Run(PressScript& script, double until, AutoplayBot* bot = nullptr) {
        while (engine_.time().gameTime + 1e-9 < until) {
            engine_.Step(1.0 / 60.0);
            if (bot) bot->AfterFrame(engine_);
            script.AfterFrame(engine_);
        }
    }
    double now() { return engine_.time().gameTime; }
    int scene() { return engine_.scenes().activeBuildIndex(); }

    Engine engine_;
};

TEST_F(Scripted, OnTheMenuTheGearOpensTheDrawerPlayStartsTheRaceAndBackQuits) {
    engine_.scenes().LoadScene(kStartMenuScene);
    // The same button is pressed twice: the first press opens the drawer, the second closes it.
    // The runs stop at 1.5 and 2.5 s, between the presses, to look at each state.
    PressScript script(
        {{PressTarget::Settings, 1.0}, {PressTarget::Settings, 2.0}, {PressTarget::Play, 3.0}});
    Run(script, 1.5);
    const SettingsWidget* widget = engine_.scenes().FindObjectOfType<SettingsWidget>();
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->isOpen);
    Run(script, 2.5);
    EXPECT_FALSE(widget->isOpen);
    // Leaves five seconds after the Play press for the race scene to arrive.
    Run(script, 8.0);
    EXPECT_EQ(scene(), kRaceScene);
    EXPECT_EQ(script.made(), 3);
    EXPECT_EQ(script.missed(), 0);

    // Back on the menu with nothing open leaves the game.
    engine_.scenes().LoadScene(kStartMenuScene);
    // The clock has already reached 8 s, so this press is timed from now() rather than from zero.
    PressScript back({{PressTarget::Back, now() + 1.0}});
    Run(back, now() + 1.5);
    EXPECT_TRUE(engine_.quitRequested);
}

TEST_F(Scripted, APressWhoseButtonIsNotOnScreenSaysSoAndTouchesNothing) {
    engine_.scenes().LoadScene(kRaceScene);
    // Two presses share the same second on purpose: each must be tried and reported on its own.
    PressScript script({{PressTarget::Play, 5.0}, {PressTarget::Retry, 5.0}, {PressTarget::Shop, 5.5}});
    ::testing::internal::CaptureStdout();
    Run(script, 6.0);
    // Also ends the capture, so whatever the expectations below print goes to the normal output
    // again.
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(script.missed(), 3);
    EXPECT_EQ(script.made(), 0);
    for (const char* line :
         {"press play@5.00 at 5.00 s: the play button is not on screen; nothing pressed\n",
          "press retry@5.00 at 5.00 s: the retry button is not on screen; nothing pressed\n",
          "press shop@5.50 at 5.50 s: the shop button is not on screen; nothing pressed\n"})
        EXPECT_NE(out.find(line), std::string::npos) << out;
    // A missed press must not leave a finger down either.
    EXPECT_FALSE(engine_.input().pointerDown());
}

TEST_F(Scripted, WhatCoversALeanButtonTakesTheTouchAsItWouldAFingers) {
    engine_.scenes().LoadScene(kRaceScene);
    PressScript script({{PressTarget::Left, 6.0}});
    // Stops half a second before the press, so that the sheet is in place when the finger comes
    // down.
    Run(script, 5.5);
    // A sheet over the whole screen that catches touches, above every canvas of the race.
    SceneObject& sheet = engine_.scenes().activeScene()->CreateObject("Sheet");
    sheet.AddComponent<Canvas>().sortingOrder = 1000;
    sheet.AddComponent<UIRect>().StretchToParent();
    // Almost clear: the sheet is there to catch the touch, not to hide the race.
    sheet.AddComponent<Image>().color = {0.0f, 0.0f, 0.0f, 0.01f};
    ::testing::internal::CaptureStdout();
    Run(script, 6.5);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("the left button at"), std::string::npos) << out;
    EXPECT_NE(out.find("is covered"), std::string::npos) << out;
    // A covered button still counts as made, because the touch took place; missed is for buttons
    // that are not on screen, as in the test above.
    EXPECT_EQ(script.made(), 1) << "the finger still came down";
    const PlayerController* player = engine_.scenes().FindObjectOfType<PlayerController>();
    ASSERT_NE(player, nullptr);
    // Searches down from the root of the player's hierarchy, so it does not depend on which object
    // below it holds the switcher.
    const LaneSwitcher* lanes = player->node().root().sceneObject().GetComponentInChildren<LaneSwitcher>();
    ASSERT_NE(lanes, nullptr);
    EXPECT_FALSE(lanes->isOnLane) << "the hamster did not lean";
    EXPECT_NEAR(lanes->node().localPosition().x, 0.0f, 1e-4f) << "it stands in its middle lane";
}

// Plays one whole race for each button, as each press leaves the panel behind by loading a scene.
TEST_F(Scripted, TheEndPanelsButtonsTakeScriptedPresses) {
    const struct {
        PressTarget press;
        int scene;
    } cases[] = {{PressTarget::Next, kRaceScene},
                 {PressTarget::Retry, kRaceScene},
                 {PressTarget::Menu, kStartMenuScene}};
    for (const auto& c : cases) {
        SCOPED_TRACE(PressName(c.press));
        int loads = 0;
        // Next and Retry both end in the race scene, where the game already is, so the scene index
        // alone could not show that the press did anything. Counting loads does.
        engine_.SetSceneLoadedHook([&loads](Scene&) { ++loads; });
        engine_.scenes().LoadScene(kRaceScene);
        // The bot wins the race; the script waits for the panel's buttons to be on screen.
        AutoplayBot bot;
        // Run needs a script, so an empty one stands in while the bot plays.
        PressScript none({});
        const double start = now();
        Button* retry = nullptr;
        // Allows 120 s of game time for each race and looks for the panel every 0.1 s.
        while (now() - start < 120.0) {
            Run(none, now() + 0.1, &bot);
            // Finding the button is not enough: it must also be active, and a touch at its centre
            // must reach it and nothing else.
            retry = PressScript::FindButton(engine_, PressTarget::Retry);
            Vec2 centre;
            // Slid all the way in: the panel rises from below the screen's edge.
            if (retry && retry->sceneObject().activeInHierarchy() && UiSystem::ScreenCentre(*retry, centre) &&
                centre.y > 0.0f && engine_.ui().ButtonAt(centre) == retry)
                break;
        }
        ASSERT_NE(retry, nullptr);
        // The one load so far is the race itself, which makes 2 the right count after the press.
        ASSERT_EQ(loads, 1);
        // Timed slightly ahead of the clock, which leaves 3.8 s of the run below for the new scene
        // to load. The bot is not passed on, so only the script acts from here.
        PressScript script({{c.press, now() + 0.2}});
        Run(script, now() + 4.0);
        EXPECT_EQ(script.made(), 1);
        EXPECT_EQ(script.missed(), 0);
        EXPECT_EQ(loads, 2) << "the press loaded a scene";
        EXPECT_EQ(scene(), c.scene);
        // The hook refers to this round's `loads`, so it has to go before that variable does.
        engine_.SetSceneLoadedHook({});
    }
}

}  // namespace
}  // namespace munch
