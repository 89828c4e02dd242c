/*
 * Checks how eat events turn into scores, card texts, a ranking and the end of a race, and how a
 * Scorecard shows a name and a number. The fixture opens a scene with a ScoreManager, a recorder,
 * and a hamster and card for each name; a test then raises the class-wide eat event and compares
 * the recorder's log, the cards and the ordered score list. Setup order matters: hamsters are
 * registered first, the game-start event then clears the end flag, and the log is emptied last.
 * The final tests use a Scorecard alone, with no race around it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "RaceTestSupport.h"
#include "hamsters/EatController.h"
#include "race/GameManager.h"
#include "race/ScoreManager.h"
#include "race/Scorecard.h"

namespace munch::test {
namespace {

using Lines = std::vector<std::string>;

class ScoreManagerTest : public ::testing::Test {
protected:
    // Hamsters registered in the order given; each one's Character sits below its root, as in the real
    // hamster, so the card has to show the root's name.
    void Open(const std::vector<std::string>& names, int32_t target) {
        engine.scenes().OpenScene([&](Scene& s) {
            SceneObject& race = s.CreateObject("Race");
            scores = &race.AddComponent<ScoreManager>();
            recorder = &race.AddComponent<RaceRecorder>();
            recorder->scores = scores;
            for (const auto& name : names) {
                hamsters.push_back(&s.CreateObject(name).CreateChild("Body").AddComponent<QuietHamster>());
                cards.push_back(&MakeScorecard(s, name + " card"));
            }
            // Created in the scene but not passed to AddNewCharacter, so its eats come from a
            // character the manager does not know.
            stray = &s.CreateObject("Stray").AddComponent<QuietHamster>();
        });
        scores->targetScore = target;
        // hamsters[i] and cards[i] belong together, and this loop's order is the registration
        // order that breaks ties in the ranking.
        for (std::size_t i = 0; i < hamsters.size(); ++i) scores->AddNewCharacter(hamsters[i], cards[i]);
        // The flag is class-wide: whatever an earlier race left, this race's start clears it.
        ScoreManager::targetScoreReached = true;
        GameManager::OnGameStart.Raise();
        // Drops whatever the start itself logged, so a test sees just the events it causes.
        TakeLog();
    }
    static void EatAs(Character* eater, int32_t worth) {
        EatController::OnEatEvent.Raise(eater, FoodAttributes{worth, 0, 0.0f, 1.0f});
    }
    void Eat(std::size_t hamster, int32_t worth) { EatAs(hamsters[hamster], worth); }
    // Hands over the log and leaves an empty one, so each call returns the events since the call
    // before.
    Lines TakeLog() { return std::exchange(recorder->log, {}); }
    // Copies the list in its present order, so a comparison checks the ranking as well as the
    // scores.
    std::vector<std::pair<std::string, int32_t>> Entries() const {
        std::vector<std::pair<std::string, int32_t>> out;
        for (const auto& e : scores->scoreDataList) out.emplace_back(NameOf(e.character.Get()), e.score);
        return out;
    }

    Engine engine;
    // This pointer and those below are borrowed: the scene owns the objects. Open sets them.
    ScoreManager* scores = nullptr;
    RaceRecorder* recorder = nullptr;
    std::vector<QuietHamster*> hamsters;
    std::vector<Scorecard*> cards;
    QuietHamster* stray = nullptr;
};

TEST_F(ScoreManagerTest, RegistrationShowsTheRootNameAndAZeroScore) {
    Open({"Ann(Clone)", "Bo"}, 10);
    EXPECT_EQ(cards[0]->nameText->text, "Ann");
    EXPECT_EQ(cards[1]->nameText->text, "Bo");
    EXPECT_EQ(cards[0]->scoreText->text, "0");
    // The card drops the clone mark, but the entry still leads to the hamster's unchanged root
    // name.
    EXPECT_EQ(Entries(), (std::vector<std::pair<std::string, int32_t>>{{"Ann(Clone)", 0}, {"Bo", 0}}));
}

TEST_F(ScoreManagerTest, AnEatUpdatesCardAndScoreAndEndsTheRaceAtTheTarget) {
    struct Case {
        const char* what;
        int32_t before;  // reached by an earlier eat
        int32_t worth;
        Lines events;
        std::string card;
    };
    // The "target" line shows the winner's card and list entry as the race-end listeners see them.
    const Case cases[] = {
        {"passes the target", 8, 3, {"target card=8 entry=8", "score Ann 11/10", "end Ann,Bo"}, "11"},
        {"lands on the target", 9, 1, {"target card=9 entry=9", "score Ann 10/10", "end Ann,Bo"}, "10"},
        {"from zero straight past it",
         0,
         25,
         {"target card=0 entry=0", "score Ann 25/10", "end Ann,Bo"},
         "25"},
        {"worth nothing", 5, 0, {"score Ann 5/10"}, "5"},
        {"one short", 8, 1, {"score Ann 9/10"}, "9"},
        {"negative item", 1, -3, {"score Ann -2/10"}, "-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Open appends to both vectors and registers all they hold, so without clearing them
        // cards[0] would still be the card from the first case's scene.
        hamsters.clear();
        cards.clear();
        Open({"Ann", "Bo"}, 10);
        // With a watched card the recorder adds the card and entry values to its "target" line.
        // For 8 + 3 that line reads 8 and 8: the target event comes before the new score is stored
        // or shown, then "score" reports 11, then "end" gives the ranking.
        recorder->watchedCard = cards[0];
        if (c.before != 0) Eat(0, c.before);
        TakeLog();
        Eat(0, c.worth);
        EXPECT_EQ(TakeLog(), c.events);
        EXPECT_EQ(cards[0]->scoreText->text, c.card);
        // Ann is in front even in the negative case, where her 1 - 3 = -2 is below Bo's 0: an eat
        // that does not end the race leaves the list order alone.
        EXPECT_EQ(scores->scoreDataList.front().score, std::stoi(c.card));
        // Three log lines (target, score, end) stand for a finished race, so the flag has to be
        // set in just those cases.
        EXPECT_EQ(ScoreManager::targetScoreReached, c.events.size() == 3);
    }
}

TEST_F(ScoreManagerTest, RankingIsByScoreWithTiesInRegistrationOrder) {
    Open({"Player", "A", "B", "C"}, 10);
    Eat(0, 4);
    Eat(1, 6);
    Eat(2, 4);
    // C's 10 meets the target and ends the race, which triggers the sort. Player and B are tied at
    // 4, and Player stays ahead because it was registered first.
    Eat(3, 10);
    EXPECT_EQ(TakeLog().back(), "end C,A,Player,B");
    EXPECT_EQ(Entries(),
              (std::vector<std::pair<std::string, int32_t>>{{"C", 10}, {"A", 6}, {"Player", 4}, {"B", 4}}));
}

TEST_F(ScoreManagerTest, ALargeFieldOfTiesKeepsRegistrationOrder) {
    // Enough hamsters that a sort which is not stable would show it.
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) names.push_back("H" + std::to_string(i));
    Open(names, 10);
    // Gives scores 0, 1, 2, 0, 1, 2 and so on, ten hamsters to each score and all far below the
    // target of 10.
    for (std::size_t i = 0; i < names.size(); ++i) Eat(i, static_cast<int32_t>(i % 3));
    // H29 already has 29 % 3 = 2, so it finishes with 12 and ends the race as the sole leader.
    Eat(names.size() - 1, 10);
    std::vector<std::string> expected{names.back()};
    // Builds the expected order behind the winner: H2, H5 up to H26, then H1, H4 up to H28, then
    // H0, H3 up to H27. The inner bound leaves out H29, which is already at the front.
    for (int32_t score : {2, 1, 0})
        for (std::size_t i = 0; i + 1 < names.size(); ++i)
            if (static_cast<int32_t>(i % 3) == score) expected.push_back(names[i]);
    std::vector<std::string> ranked;
    for (const auto& [name, score] : Entries()) ranked.push_back(name);
    EXPECT_EQ(ranked, expected);
}

TEST_F(ScoreManagerTest, EatsAfterTheEndCountForNothingUntilTheNextRaceStarts) {
    Open({"Ann", "Bo"}, 10);
    Eat(1, 6);
    Eat(0, 10);
    TakeLog();

    // The end flag is set by now, so neither the runner-up's eat nor the winner's changes a score,
    // a card or the log.
    Eat(1, 3);
    Eat(0, 1);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(Entries(), (std::vector<std::pair<std::string, int32_t>>{{"Ann", 10}, {"Bo", 6}}));
    EXPECT_EQ(cards[1]->scoreText->text, "6");

    // The start event clears the flag but keeps the scores: Bo goes on from 6, and an eat worth 1
    // gives 7.
    GameManager::OnGameStart.Raise();
    TakeLog();
    Eat(1, 1);
    EXPECT_EQ(TakeLog(), (Lines{"score Bo 7/10"}));
}

TEST_F(ScoreManagerTest, EatsByHamstersOutsideTheRaceAreIgnored) {
    Open({"Ann"}, 10);
    // 50 is well past the target of 10, so if either eat were counted it would show up as a race
    // end and not just as a changed score.
    EatAs(stray, 50);
    EatAs(nullptr, 50);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_FALSE(ScoreManager::targetScoreReached);
    EXPECT_EQ(Entries(), (std::vector<std::pair<std::string, int32_t>>{{"Ann", 0}}));

    Eat(0, 2);
    EXPECT_EQ(TakeLog(), (Lines{"score Ann 2/10"}));
}

TEST_F(ScoreManagerTest, AHamsterWithoutACardStillScores) {
    engine.scenes().OpenScene([&](Scene& s) {
        SceneObject& race = s.CreateObject("Race");
        scores = &race.AddComponent<ScoreManager>();
        recorder = &race.AddComponent<RaceRecorder>();
        // Built by hand because Open makes a card for each hamster. Here the Character sits on the
        // root object itself, so the name is found without a parent.
        hamsters.push_back(&s.CreateObject("Ann").AddComponent<QuietHamster>());
    });
    scores->targetScore = 3;
    scores->AddNewCharacter(hamsters[0], nullptr);
    GameManager::OnGameStart.Raise();
    TakeLog();
    Eat(0, 3);
    // No watched card is set, so the "target" line stands alone. The score and end events still
    // come in their usual order.
    EXPECT_EQ(TakeLog(), (Lines{"target", "score Ann 3/3", "end Ann"}));
}

class ScorecardTest : public ::testing::Test {
protected:
    Scorecard& Card() {
        Scorecard* card = nullptr;
        // The scene owns the card; the caller gets a reference that is good while the scene lives.
        engine.scenes().OpenScene([&](Scene& s) { card = &MakeScorecard(s, "Card"); });
        return *card;
    }
    Engine engine;
};

// The mark is cut out wherever it stands and nothing else is touched: "Cy (Clone) Jr(Clone)" keeps
// both spaces around the first mark, and the lower-case "(clone)" does not match.
TEST_F(ScorecardTest, InitializeDropsEveryCloneMarkAndResetsTheScore) {
    const std::pair<const char*, const char*> cases[] = {
        {"Ann(Clone)", "Ann"},
        {"Bo(Clone)(Clone)", "Bo"},
        {"Cy (Clone) Jr(Clone)", "Cy  Jr"},
        {"(Clone)", ""},
        {"Dee", "Dee"},
        {"Eve(clone)", "Eve(clone)"},
    };
    Scorecard& card = Card();
    for (const auto& [name, shown] : cases) {
        SCOPED_TRACE(name);
        // A score other than zero beforehand, so the "0" checked below must come from Initialize.
        card.SetScore(7);
        card.Initialize(name);
        EXPECT_EQ(card.nameText->text, shown);
        EXPECT_EQ(card.scoreText->text, "0");
    }
}

// INT32_MIN is the hard case: its magnitude, 2147483648, does not fit in an int32_t, so a
// conversion that negates first would overflow.
TEST_F(ScorecardTest, SetScoreWritesDecimalWithAMinusSignWhenNegative) {
    const std::pair<int32_t, const char*> cases[] = {
        {-2, "-2"}, {0, "0"}, {42, "42"}, {INT32_MIN, "-2147483648"}, {INT32_MAX, "2147483647"},
    };
    Scorecard& card = Card();
    for (const auto& [score, shown] : cases) {
        card.SetScore(score);
        EXPECT_EQ(card.scoreText->text, shown);
    }
}

}  // namespace
}  // namespace munch::test
