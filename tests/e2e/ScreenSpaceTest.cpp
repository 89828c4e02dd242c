// The race as a player sees and touches it, on a 540 × 960 phone screen: a press of a lean button
// moves the player's hamster that way on the screen, the leaf such a lean eats was drawn on that side
// of the hamster, the scoreboard's cards read in the order the hamsters stand across the view, and the
// player's label stands under its hamster. Positions are where the
// race camera draws things (ScreenProjection); presses go in through the touch path as --press makes
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "hamsters/HamsterPlatform.h"
#include "platform/Rendering.h"
#include "platform/UI.h"
#include "race/ScoreManager.h"
#include "race/Scorecard.h"
#include "support/ScreenRace.h"
#include "vines/Food.h"
#include "vines/VineController.h"

using namespace munch;
using munch::testing::ScreenRace;

namespace {

// The lean buttons' lanes: the left lane is lane 0, the right one lane 1.
struct LeanCase {
    PressTarget press;
    int32_t lane;
    float screenSign;  // which way on the screen: -1 left, +1 right
};
constexpr LeanCase kLeans[] = {{PressTarget::Left, 0, -1.0f}, {PressTarget::Right, 1, 1.0f}};

int32_t ScoreOf(Engine& engine, const Character* who) {
    if (const ScoreManager* scores = engine.scenes().FindObjectOfType<ScoreManager>())
        for (const ScoreData& d : scores->scoreDataList)
            if (d.character.Get() == who) return d.score;
    return -1;
}

TEST(ScreenSpace, ALeanPressMovesThePlayersHamsterThatWayOnTheScreen) {
    for (const LeanCase& lean : kLeans) {
        SCOPED_TRACE(PressName(lean.press));
        // The moment of the README's pictures: the race is running, nothing is being eaten.
        ScreenRace race({{lean.press, 6.0}});
        ASSERT_EQ(race.error(), "");
        race.RunTo(6.0);
        const PlayerController* player = race.player();
        ASSERT_NE(player, nullptr);
        const ScreenPoint bodyBefore = race.Drawn(ScreenRace::Body(*player));
        const ScreenPoint mouthBefore = race.Drawn(ScreenRace::Mouth(*player));
        ASSERT_TRUE(bodyBefore.Inside(race.screen()) && mouthBefore.Inside(race.screen()));

        race.RunTo(6.3);
        const ScreenPoint bodyAfter = race.Drawn(ScreenRace::Body(*player));
        const ScreenPoint mouthAfter = race.Drawn(ScreenRace::Mouth(*player));
        ASSERT_TRUE(bodyAfter.Inside(race.screen()) && mouthAfter.Inside(race.screen()));
        // A lean is half a lane's width: some twenty pixels on this screen once under way.
        EXPECT_GT(lean.screenSign * (bodyAfter.position.x - bodyBefore.position.x), 8.0f)
            << "body drawn at x " << bodyBefore.position.x << ", then " << bodyAfter.position.x;
        EXPECT_GT(lean.screenSign * (mouthAfter.position.x - mouthBefore.position.x), 8.0f)
            << "mouth drawn at x " << mouthBefore.position.x << ", then " << mouthAfter.position.x;
        // The lean went into the lane the press names.
        ASSERT_NE(ScreenRace::Lanes(*player), nullptr);
        EXPECT_EQ(ScreenRace::Lanes(*player)->laneCounter, lean.lane);
    }
}

TEST(ScreenSpace, TheLeafALeanEatsWasDrawnOnThatSideOfTheHamster) {
    for (const LeanCase& lean : kLeans) {
        SCOPED_TRACE(PressName(lean.press));
        // Press the one side again and again: each lean eats whatever the conveyor brings into it.
        std::vector<ScriptedPress> presses;
        for (double t = 4.5; t < 40.0; t += 0.7) presses.push_back({lean.press, t});
        ScreenRace race(presses);
        ASSERT_EQ(race.error(), "");
        race.RunTo(4.0);
        const PlayerController* player = race.player();
        ASSERT_NE(player, nullptr);
        const Ref<VineController> conveyor =
            player->node().root().sceneObject().GetComponentInChildren<VineController>();
        ASSERT_TRUE(conveyor);

        struct Shown {
            Ref<Food> food;
            float drawnX;
        };
        int eats = 0;
        int32_t score = ScoreOf(race.engine(), player);
        std::vector<Food*> foods;
        // Until the race is won, by whoever: the leans stop there.
        while (eats < 3 && race.now() < 40.0 && conveyor && !ScoreManager::targetScoreReached) {
            // What this frame shows of the player's conveyor, and where the middle lane is drawn.
            std::vector<Shown> shown;
            foods.clear();
            conveyor->sceneObject().GetComponentsInChildren<Food>(foods);
            for (Food* food : foods)
                if (const MeshRenderer* r = food->GetComponent<MeshRenderer>(); r && r->enabled)
                    shown.push_back({food, race.Drawn(food->node().position()).position.x});
            const float middleX = race.Drawn(ScreenRace::Rig(*player)).position.x;
            const Vec3 mouth = ScreenRace::Mouth(*player)->position();

            race.Frame();
            const int32_t now = ScoreOf(race.engine(), player);
            if (now == score) continue;
            score = now;
            // The leaf that went this frame, nearest the mouth (a vine's reshuffle may hide others far
            // up the conveyor at the same time).
            const Shown* eaten = nullptr;
            float nearest = std::numeric_limits<float>::max();
            for (const Shown& s : shown) {
                const MeshRenderer* r = s.food ? s.food->GetComponent<MeshRenderer>() : nullptr;
                if (r && r->enabled) continue;
                const float d = s.food ? glm::length(s.food->node().position() - mouth) : 0.0f;
                if (d < nearest) {
                    nearest = d;
                    eaten = &s;
                }
            }
            ASSERT_NE(eaten, nullptr) << "the score went up at " << race.now() << " s with no leaf gone";
            ++eats;
            EXPECT_GT(lean.screenSign * (eaten->drawnX - middleX), 5.0f)
                << "eat " << eats << " at " << race.now() << " s: the leaf was drawn at x " << eaten->drawnX
                << ", the hamster's middle lane at " << middleX;
        }
        EXPECT_GE(eats, 1) << "no leaf came into that lane in 35 s of leaning";
    }
}

TEST(ScreenSpace, TheCardsReadInTheHamstersOrderAndThePlayersLabelStandsByItsHamster) {
    ScreenRace race({});
    ASSERT_EQ(race.error(), "");
    // Past the camera's glide into its race pose and the countdown.
    race.RunTo(4.5);
    const ScoreManager* scores = race.engine().scenes().FindObjectOfType<ScoreManager>();
    ASSERT_NE(scores, nullptr);
    ASSERT_EQ(scores->scoreDataList.size(), 4u);

    // The camera follows the player's hamster; its opponents may stand off the screen's sides, where
    // their cards are how the player follows them. Where the view puts them across, drawn or not, is
    // the order the cards must read in.
    struct Seen {
        std::string name;
        float hamsterX, cardX;
    };
    std::vector<Seen> seen;
    for (const ScoreData& d : scores->scoreDataList) {
        ASSERT_TRUE(d.character && d.scoreCard);
        const std::string name = d.character->displayName();
        const ScreenPoint body = race.Drawn(ScreenRace::Body(*d.character));
        ASSERT_TRUE(body.inFront()) << name;
        const UIRect* card = d.scoreCard->sceneObject().GetComponent<UIRect>();
        ASSERT_NE(card, nullptr) << name;
        seen.push_back({name, body.position.x, card->ScreenRect().center().x});
    }
    auto byHamster = seen, byCard = seen;
    std::sort(byHamster.begin(), byHamster.end(),
              [](const Seen& a, const Seen& b) { return a.hamsterX < b.hamsterX; });
    std::sort(byCard.begin(), byCard.end(), [](const Seen& a, const Seen& b) { return a.cardX < b.cardX; });
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(byCard[i].name, byHamster[i].name) << "place " << i;

    // The player's own hamster and its label are on the screen, the label right under the hamster.
    const PlayerController* player = race.player();
    ASSERT_NE(player, nullptr);
    const ScreenPoint body = race.Drawn(ScreenRace::Body(*player));
    ASSERT_TRUE(body.Inside(race.screen()));
    const Platform* platform = player->node().root().sceneObject().GetComponentInChildren<Platform>();
    ASSERT_TRUE(platform && platform->worldCanvas);
    const ScreenPoint label = race.Drawn(platform->worldCanvas.Get());
    ASSERT_TRUE(label.Inside(race.screen()));
    EXPECT_NEAR(label.position.x, body.position.x, 10.0f);
    EXPECT_LT(label.position.y, body.position.y);
}

}  // namespace
