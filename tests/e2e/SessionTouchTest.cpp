// The session bot touches the screen as a player's finger can: every press it makes lands inside the
// screen, on the button it meant, also while panels slide in from beyond the screen's edge.
#include <gtest/gtest.h>

#include "app/SessionBot.h"
#include "content/Content.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Scene.h"

using namespace munch;

namespace {

TEST(SessionTouch, EveryPressOfTheBotLandsOnTheScreen) {
    Engine engine;
    const auto error = RegisterContent(engine, ContentOptions{MUNCH_SOURCE_ASSETS});
    ASSERT_FALSE(error) << error->Message();
    engine.input().SetScreenSize(540, 960);
    SessionBot bot;
    bot.Attach(engine);
    engine.scenes().LoadScene(kSplashScene);
    int presses = 0;
    // Two races: the menu, a race and its end panel, and the way on from there.
    while (bot.racesReported() < 2 && engine.time().gameTime < 600.0) {
        engine.Step(1.0 / 60.0);
        for (const PointerEvent& e : engine.input().pointerEvents()) {
            if (e.kind != PointerEvent::Kind::Down) continue;
            ++presses;
            EXPECT_TRUE(e.position.x >= 0.0f && e.position.y >= 0.0f && e.position.x <= 540.0f &&
                        e.position.y <= 960.0f)
                << "a press at (" << e.position.x << ", " << e.position.y << ") at " << engine.time().gameTime
                << " s in scene " << engine.scenes().activeBuildIndex();
        }
        bot.AfterFrame(engine);
    }
    bot.Detach(engine);
    EXPECT_EQ(bot.racesReported(), 2);
    EXPECT_GT(presses, 3);
}

}  // namespace
