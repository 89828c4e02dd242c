// The end panel as the player reads it after a win and after a loss: the headline gives the place
// the ranking puts the player in, the coins count up to what the race earned, and the face matches
// the result. And the tap hint's line comes and goes with its hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AutoplayBot.h"
#include "content/ContentIds.h"
#include "platform/UI.h"
#include "race/ScoreManager.h"
#include "screens/CuteFaces.h"
#include "screens/EndPanelResult.h"
#include "screens/FTUESystem.h"
#include "support/ScreenRace.h"
#include "wardrobe/CoinManager.h"

using namespace munch;
using munch::testing::ScreenRace;

namespace {

TEST(EndPanel, PlacesAreWrittenAsPlayersSayThem) {
    const std::pair<int32_t, const char*> cases[] = {
        {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},   {11, "11th"},   {12, "12th"},
        {13, "13th"}, {21, "21st"}, {22, "22nd"}, {23, "23rd"}, {111, "111th"}, {101, "101st"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(EndPanelResult::Ordinal(n), text) << n;
}

TEST(EndPanel, TheHeadlineCoinsAndFaceFollowTheRaceTheyEnd) {
    struct Case {
        const char* what;
        bool autoplay;
        uint32_t seed;
    };
    // The bot wins this seed of the first level; a player who never presses loses it.
    for (const Case c : {Case{"a win", true, 1}, Case{"a loss", false, 1}}) {
        SCOPED_TRACE(c.what);
        ScreenRace race({}, c.seed, 1);
        ASSERT_EQ(race.error(), "");
        AutoplayBot bot;
        race.Frame();
        const int32_t coinsBefore = CoinManager::coinCount();
        const EndPanelResult* result = nullptr;
        while (race.now() < 80.0) {
            race.Frame();
            if (c.autoplay) bot.AfterFrame(race.engine());
            result = race.engine().scenes().FindObjectOfType<EndPanelResult>();
            if (result && result->panel && result->panel->activeInHierarchy()) break;
        }
        ASSERT_TRUE(result && result->panel && result->panel->activeInHierarchy()) << "the end panel came up";
        race.RunTo(race.now() + 0.3);
        // A third of the way through the count the number is under way, not yet there.
        const int32_t earned = CoinManager::coinCount() - coinsBefore;
        if (earned > 1) {
            EXPECT_LT(result->coinsShown, earned) << "the count starts low";
        }
        race.RunTo(race.now() + 1.0);

        const ScoreManager* scores = race.engine().scenes().FindObjectOfType<ScoreManager>();
        ASSERT_NE(scores, nullptr);
        int32_t place = 0;
        for (std::size_t i = 0; i < scores->scoreDataList.size(); ++i)
            if (scores->scoreDataList[i].character.Get() == race.player())
                place = static_cast<int32_t>(i) + 1;
        ASSERT_GT(place, 0);
        EXPECT_EQ(place == 1, c.autoplay) << "the race went as the case says";
        ASSERT_TRUE(result->placeText && result->coinsText && result->faceImage);
        EXPECT_EQ(result->placeText->text, EndPanelResult::Ordinal(place));
        EXPECT_EQ(result->coinsShown, earned);
        EXPECT_EQ(result->coinsText->text, "+" + std::to_string(earned));
        if (c.autoplay) {
            EXPECT_GT(earned, 0) << "a won race earns coins";
        }
        EXPECT_EQ(result->faceImage->sprite, place == 1 ? ids::kSpriteFaceHappy : ids::kSpriteFaceTeary);
        ASSERT_TRUE(result->facesBanner);
        const std::vector<std::string>& banner = result->facesBanner->cuteFaceSprites;
        ASSERT_FALSE(banner.empty());
        EXPECT_EQ(banner == result->lossBannerFaces, place != 1) << "the banner's faces match the result";
    }
}

TEST(TapHint, ItsLineGoesAndComesBackWithTheHand) {
    // A tap at 5 s hides the hint; five seconds after it, with no other tap, it comes back.
    ScreenRace race({{PressTarget::Left, 5.0}}, 3, 1);
    ASSERT_EQ(race.error(), "");
    race.RunTo(1.0);
    const FTUESystem* hint = race.engine().scenes().FindObjectOfType<FTUESystem>();
    ASSERT_NE(hint, nullptr) << "a newcomer's first race shows the hint";
    ASSERT_TRUE(hint->pointingHand);
    const SceneObject& hand = hint->pointingHand->sceneObject();
    const Text* line = nullptr;
    for (const Text* t : race.engine().scenes().FindObjectsOfType<Text>())
        if (t->text == "Tap left or right to eat!") line = t;
    ASSERT_NE(line, nullptr);
    const Ref<Text> lineRef(const_cast<Text*>(line));

    const struct {
        double at;
        bool shown;
    } moments[] = {{4.9, true}, {5.2, false}, {9.8, false}, {10.4, true}};
    for (const auto& m : moments) {
        race.RunTo(m.at);
        SCOPED_TRACE("at " + std::to_string(m.at) + " s");
        ASSERT_TRUE(lineRef);
        EXPECT_EQ(hand.activeInHierarchy(), m.shown);
        EXPECT_EQ(lineRef->sceneObject().activeInHierarchy(), m.shown) << "the line goes with the hand";
    }
}

}  // namespace
