// What the player's-eye bot makes of a drawn race frame, checked against what the frame shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/EyesBot.h"
#include "content/Content.h"
#include "hamsters/PlayerController.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Scene.h"
#include "platform/ScreenProjection.h"
#include "platform/UI.h"
#include "race/GameProgressManager.h"
#include "support/OffscreenSkip.h"

#ifdef MUNCH_HAVE_WINDOW
#include "backend/sdl/Offscreen.h"
#endif

namespace munch {
namespace {

constexpr int kWidth = 540;
constexpr int kHeight = 960;

#ifdef MUNCH_HAVE_WINDOW
// A race of the tenth level (all three kinds of leaf) run for some seconds, drawn at the bot's size.
std::vector<std::uint8_t> RaceFrame(Engine& engine, double seconds) {
    std::vector<std::uint8_t> rgba;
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
    return rgba;
}
#endif

TEST(EyesVision, FindsItsHamsterAndTheArrowsAndATapReachesTheButton) {
    MUNCH_SKIP_WITHOUT_OFFSCREEN();
#ifdef MUNCH_HAVE_WINDOW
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

    // Among the hamsters it finds, above the arrows, is the player's own, where the camera draws it:
    // the region around the point the hamster's body is drawn at.
    const PlayerController* player = engine.scenes().FindObjectOfType<PlayerController>();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->GetHamsterTransform(), nullptr);
    const auto body = ProjectToScreen(engine.scenes(), player->GetHamsterTransform()->position(),
                                      Vec2{static_cast<float>(kWidth), static_cast<float>(kHeight)});
    ASSERT_TRUE(body && body->inFront());
    const float bodyX = static_cast<float>(body->Column());
    const float bodyRow = static_cast<float>(body->RowFromTop(kHeight));
    int holding = 0;
    for (const auto& c : seen.columns) {
        EXPECT_LT(c.bottom, seen.buttonsTop);
        if (c.left <= bodyX && bodyX <= c.right && c.top <= bodyRow && bodyRow <= c.bottom) ++holding;
    }
    EXPECT_EQ(holding, 1) << "the player's hamster is drawn at " << bodyX << ", " << bodyRow;
#endif
}

}  // namespace
}  // namespace munch
