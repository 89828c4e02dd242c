// What the player's-eye bot makes of a drawn race frame, checked against what the frame shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/EyesBot.h"
#include "content/Content.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Scene.h"
#include "platform/UI.h"
#include "race/GameProgressManager.h"

#ifdef MUNCH_HAVE_WINDOW
#include "backend/sdl/Offscreen.h"
#endif

namespace munch {
namespace {

constexpr int kWidth = 540;
constexpr int kHeight = 960;

// A race of the tenth level (all three kinds of leaf) run for some seconds, drawn at the bot's size.
std::vector<std::uint8_t> RaceFrame(Engine& engine, double seconds) {
    std::vector<std::uint8_t> rgba;
#ifdef MUNCH_HAVE_WINDOW
    const auto error = RegisterContent(engine, ContentOptions{MUNCH_SOURCE_ASSETS});
    if (error) {
        ADD_FAILURE() << error->Message();
        return rgba;
    }
    GameProgressManager::currentLevel(9);
    engine.input().SetScreenSize(kWidth, kHeight);
    engine.scenes().LoadScene(kRaceScene);
    while (engine.time().gameTime < seconds) engine.Step(1.0 / 60.0);
    std::string why;
    EXPECT_TRUE(RenderFrameToPixels(engine, kWidth, kHeight, rgba, why)) << why;
#else
    (void)engine;
    (void)seconds;
#endif
    return rgba;
}

TEST(EyesVision, TapsLandOnTheArrowsAndEveryHamsterIsFound) {
#ifndef MUNCH_HAVE_WINDOW
    GTEST_SKIP() << "this build has no window backend";
#else
    std::string why;
    if (!OffscreenAvailable(why)) GTEST_SKIP() << "no offscreen OpenGL ES here: " << why;
    EngineConfig config;
    config.seed = 3;
    Engine engine(config);
    const std::vector<std::uint8_t> rgba = RaceFrame(engine, 12.0);
    ASSERT_EQ(rgba.size(), static_cast<std::size_t>(kWidth) * kHeight * 4);

    EyesBot bot(EyesBot::Options{});
    EyesPercept seen;
    bot.See(EyesFrame{rgba.data(), kWidth, kHeight}, 12.0, seen);

    // A touch where the bot would tap reaches the button of that side: left on the left, right on the right.
    ASSERT_TRUE(seen.buttons);
    Scene& scene = *engine.scenes().activeScene();
    const char* names[2] = {"LeftButton", "RightButton"};
    for (int side = 0; side < 2; ++side) {
        SceneObject* object = scene.FindObject(names[side]);
        ASSERT_NE(object, nullptr) << names[side];
        const Vec2 touch{seen.buttonX[side], static_cast<float>(kHeight) - seen.buttonY[side]};
        EXPECT_EQ(engine.ui().ButtonAt(touch), object->GetComponent<Button>()) << names[side];
    }
    EXPECT_LT(seen.buttonX[0], 0.5f * kWidth);
    EXPECT_GT(seen.buttonX[1], 0.5f * kWidth);

    // Four hamsters on their platforms, in one row above the arrows, evenly spaced.
    ASSERT_EQ(seen.columns.size(), 4u);
    const float gap = seen.columns[1].x - seen.columns[0].x;
    for (std::size_t i = 0; i < seen.columns.size(); ++i) {
        EXPECT_LT(seen.columns[i].bottom, seen.buttonsTop);
        EXPECT_NEAR(seen.columns[i].y, seen.columns[0].y, 0.1f * gap);
        if (i > 0) {
            EXPECT_NEAR(seen.columns[i].x - seen.columns[i - 1].x, gap, 0.1f * gap);
        }
    }
#endif
}

}  // namespace
}  // namespace munch
