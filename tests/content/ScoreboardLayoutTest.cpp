// The race's scoreboard as the player reads it: once the race camera has taken its pose, the cards
// read left to right in the order the hamsters stand across the screen. The camera follows the
// player's hamster, which is on the screen; its opponents may stand off to the sides, where the
// scoreboard is how the player keeps track of them, so the order is taken across the view's whole
// width, drawn or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/Content.h"
#include "hamsters/Character.h"
#include "hamsters/PlayerController.h"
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

TEST(ScoreboardLayout, TheCardsReadInTheOrderTheHamstersStandOnThePortraitScreen) {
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
        float hamsterX, cardX;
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
        seen.push_back({entry.character->sceneObject().name(), at.x, rect.center().x});
        EXPECT_GT(at.z, 0.0f) << seen.back().name << " is in front of the camera";
        if (dynamic_cast<const PlayerController*>(entry.character.Get())) {
            EXPECT_GT(at.x, 0.0f) << "the player's hamster is on the screen";
            EXPECT_LT(at.x, screen.x) << "the player's hamster is on the screen";
        }
    }

    // The same order, read left to right, for cards and hamsters.
    auto byHamster = seen, byCard = seen;
    std::sort(byHamster.begin(), byHamster.end(),
              [](const Seen& a, const Seen& b) { return a.hamsterX < b.hamsterX; });
    std::sort(byCard.begin(), byCard.end(), [](const Seen& a, const Seen& b) { return a.cardX < b.cardX; });
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(byHamster[i].name, byCard[i].name) << "place " << i;
}

}  // namespace
