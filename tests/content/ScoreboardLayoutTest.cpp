// The race's scoreboard as the player reads it: once the race camera has taken its pose, every hamster
// is on screen and its card stands over it, in the same left-to-right order as the hamsters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "content/Content.h"
#include "hamsters/Character.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Node.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/UI.h"
#include "race/ScoreManager.h"
#include "race/Scorecard.h"

using namespace munch;

namespace {

constexpr double kFrame = 1.0 / 60.0;

TEST(ScoreboardLayout, EveryCardStandsOverItsHamsterOnThePortraitScreen) {
    Engine engine;
    const auto error = RegisterContent(engine, ContentOptions{MUNCH_SOURCE_ASSETS});
    ASSERT_FALSE(error) << error->Message();
    engine.scenes().LoadScene(kRaceScene);
    // Past the camera's glide into its race pose and the countdown.
    engine.StepSeconds(3.5);

    const Camera* camera = engine.scenes().FindObjectOfType<Camera>();
    const ScoreManager* scores = engine.scenes().FindObjectOfType<ScoreManager>();
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(scores, nullptr);
    ASSERT_EQ(scores->scoreDataList.size(), 4u);
    const Vec2 screen = engine.input().screenSize();
    ASSERT_LT(screen.x, screen.y) << "the layout is made for a portrait screen";

    struct Seen {
        std::string name;
        float hamsterX, cardX, cardWidth;
    };
    std::vector<Seen> seen;
    for (const ScoreData& entry : scores->scoreDataList) {
        ASSERT_TRUE(entry.character && entry.scoreCard);
        const Node* body = entry.character->GetHamsterTransform();
        ASSERT_NE(body, nullptr);
        const Vec3 at = camera->WorldToScreenPoint(body->position(), screen);
        const UIRect* card = entry.scoreCard->sceneObject().GetComponent<UIRect>();
        ASSERT_NE(card, nullptr);
        const Rect rect = card->ScreenRect();
        seen.push_back({entry.character->sceneObject().name(), at.x, rect.center().x, rect.width()});
        EXPECT_GT(at.z, 0.0f) << seen.back().name << " is in front of the camera";
        EXPECT_GT(at.x, 0.0f) << seen.back().name;
        EXPECT_LT(at.x, screen.x) << seen.back().name;
    }
    for (const Seen& s : seen)
        EXPECT_LT(std::fabs(s.cardX - s.hamsterX), 0.25f * s.cardWidth)
            << s.name << "'s card at x " << s.cardX << ", the hamster at " << s.hamsterX;

    // The same order, read left to right, for cards and hamsters.
    auto byHamster = seen, byCard = seen;
    std::sort(byHamster.begin(), byHamster.end(), [](const Seen& a, const Seen& b) { return a.hamsterX < b.hamsterX; });
    std::sort(byCard.begin(), byCard.end(), [](const Seen& a, const Seen& b) { return a.cardX < b.cardX; });
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(byHamster[i].name, byCard[i].name) << "place " << i;
}

}  // namespace
