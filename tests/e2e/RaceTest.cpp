// Whole races in the real race scene, headless and seeded: the course of a race from the first frame to
// its ranking, with the autoplay bot pressing the real buttons or with a player who never presses.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/AutoplayBot.h"
#include "content/Content.h"
#include "hamsters/Character.h"
#include "hamsters/EatController.h"
#include "hamsters/GameplayButtons.h"
#include "hamsters/LaneSwitcher.h"
#include "hamsters/PlayerController.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "race/CountdownTimer.h"
#include "race/GameManager.h"
#include "race/GameProgressManager.h"
#include "race/ScoreManager.h"
#include "vines/Vine.h"
#include "vines/VineController.h"

using namespace munch;

namespace {

// Runs complete races in the real scene and checks their course, their repeatability and who wins.
// A probe inside the scene notes the race's events as they are raised, while the loop that steps
// the engine compares vines and lanes frame by frame, using the moments the probe has noted. Both
// write into one set of plain notes, which outlives the engine and is all the tests look at. Every
// race gets its own engine and seed, so races can be repeated and compared.
constexpr double kFrame = 1.0 / 60.0;
// Level 4 has all three leaf kinds, so a race there meets boosts and stuns as well.
constexpr int kLevelIndex = 3;

// What a race showed: its events as the scene raised them, and what the frames in between looked like.
struct RaceNotes {
    struct Tick {
        int32_t number;
        double time;
    };
    std::vector<std::string> firstEvents;  // the race start and the first progress report, in order
    std::vector<Tick> ticks;
    double countdownEnd = -1.0;
    int64_t countdownEndFrame = -1;
    // Keyed by display name, so hamsters sharing a name would share a count.
    std::map<std::string, int> eats;  // by hamster
    int targetReached = 0;
    int64_t targetFrame = -1;
    std::vector<float> vinesAtTarget;
    std::string lastScorer;
    int endings = 0;
    std::vector<std::string> ranking;
    // Runs parallel to ranking: the score at an index belongs to the name at the same index, as
    // long as each hamster has one score entry.
    std::vector<int32_t> rankingScores;
    int32_t targetScore = 0;

    int64_t firstVineMoveFrame = -1;
    bool vinesMovedAfterTarget = false;
    int leansAfterTarget = 0;
    int hamsters = 0;
    bool playerWon = false;
    int botPresses = 0;
};

// Every conveyor's vines along their conveyor, in a fixed order.
std::vector<float> VinePositions(const std::vector<Ref<VineController>>& conveyors) {
    // An empty slot adds 0 instead of being skipped, so the later positions keep their index.
    // Vectors of different length are unequal, so an added vine also counts as a change.
    std::vector<float> all;
    for (const Ref<VineController>& c : conveyors)
        for (const Ref<Vine>& v : c->spawnedVines) all.push_back(v ? v->node().localPosition().z : 0.0f);
    return all;
}

// Listens to the race's events from inside the scene.
class RaceProbe : public Component {
    MUNCH_COMPONENT(RaceProbe)
public:
    RaceNotes* notes = nullptr;
    // Empty until the race starts, and so are the position lists made from it.
    std::vector<Ref<VineController>> conveyors;

    // These events are static and outlast the scene; every subscription made here is taken back in
    // OnDeactivate.
    void OnActivate() override {
        GameManager::OnGameStart.Subscribe(this, &RaceProbe::OnGameStart);
        GameManager::OnUpdateGameDuration.Subscribe(this, &RaceProbe::OnProgress);
        CountdownTimer::OnCountdownTick.Subscribe(this, &RaceProbe::OnTick);
        CountdownTimer::OnCountdownEnd.Subscribe(this, &RaceProbe::OnCountdownEnd);
        EatController::OnEatEvent.Subscribe(this, &RaceProbe::OnEat);
        ScoreManager::OnTargetScoreReached.Subscribe(this, &RaceProbe::OnTarget);
        ScoreManager::OnCharacterScoreUpdate.Subscribe(this, &RaceProbe::OnScore);
        ScoreManager::OnGameEndEvent.Subscribe(this, &RaceProbe::OnEnd);
    }
    void OnDeactivate() override {
        GameManager::OnGameStart.Unsubscribe(this, &RaceProbe::OnGameStart);
        GameManager::OnUpdateGameDuration.Unsubscribe(this, &RaceProbe::OnProgress);
        CountdownTimer::OnCountdownTick.Unsubscribe(this, &RaceProbe::OnTick);
        CountdownTimer::OnCountdownEnd.Unsubscribe(this, &RaceProbe::OnCountdownEnd);
        EatController::OnEatEvent.Unsubscribe(this, &RaceProbe::OnEat);
        ScoreManager::OnTargetScoreReached.Unsubscribe(this, &RaceProbe::OnTarget);
        ScoreManager::OnCharacterScoreUpdate.Unsubscribe(this, &RaceProbe::OnScore);
        ScoreManager::OnGameEndEvent.Unsubscribe(this, &RaceProbe::OnEnd);
    }

    void OnGameStart() {
        // Only the first two entries are kept, because progress may be reported many times. If
        // progress came first, the list would not begin with "start" and the test would fail.
        if (notes->firstEvents.size() < 2) notes->firstEvents.push_back("start");
        SceneManager& scenes = Engine::Get().scenes();
        if (const ScoreManager* s = scenes.FindObjectOfType<ScoreManager>())
            notes->targetScore = s->targetScore;
        // Every hamster and its conveyor exist once the race has been set up.
        for (VineController* c : scenes.FindObjectsOfType<VineController>()) conveyors.emplace_back(c);
    }
    void OnProgress(float) {
        if (notes->firstEvents.size() < 2) notes->firstEvents.push_back("progress");
    }
    void OnTick(int32_t n) { notes->ticks.push_back({n, Time::time()}); }
    void OnCountdownEnd() {
        notes->countdownEnd = Time::time();
        // The frame is noted beside the time so that the first vine movement can be compared with
        // it exactly.
        notes->countdownEndFrame = Time::frameCount();
    }
    void OnEat(Character* c, FoodAttributes) { ++notes->eats[c->displayName()]; }
    void OnTarget() {
        ++notes->targetReached;
        notes->targetFrame = Time::frameCount();
        // The snapshot is taken inside the event, so a conveyor that still moves later in this
        // same frame shows up in the comparison after the step.
        notes->vinesAtTarget = VinePositions(conveyors);
    }
    // Overwritten by every score, so at the end it names the last hamster to score, who should be
    // the winner.
    void OnScore(Character* c, int32_t, int32_t) { notes->lastScorer = c->displayName(); }
    void OnEnd(const std::vector<Character*>& ranked) {
        ++notes->endings;
        // Cleared so that a second ending would not append to the first; the endings count still
        // gives it away.
        notes->ranking.clear();
        notes->rankingScores.clear();
        const ScoreManager* s = Engine::Get().scenes().FindObjectOfType<ScoreManager>();
        for (const Character* c : ranked) {
            notes->ranking.push_back(c->displayName());
            // Scores are matched by the character itself, not by name. A hamster without a score
            // entry adds nothing, and the check for four scores then fails.
            for (const ScoreData& d : s->scoreDataList)
                if (d.character.Get() == c) notes->rankingScores.push_back(d.score);
        }
    }
};

// Runs one race at kLevelIndex and goes on for two seconds after the ranking, to catch movement or
// leaning that should have stopped. Without autoplay the bot is never called, so the only presses
// are those made after the end.
RaceNotes RunRace(uint32_t seed, bool autoplay) {
    EngineConfig config;
    config.seed = seed;
    Engine engine(config);
    RaceNotes notes;
    const auto error = RegisterContent(engine, ContentOptions{MUNCH_SOURCE_ASSETS});
    if (error) {
        ADD_FAILURE() << error->Message();
        return notes;
    }
    // Stored before the scene loads, so that the race takes place on this level.
    GameProgressManager::currentLevel(kLevelIndex);
    Ref<RaceProbe> probe;
    engine.SetSceneLoadedHook([&probe, &notes](Scene& scene) {
        probe = &scene.CreateObject("RaceProbe").AddComponent<RaceProbe>();
        probe->notes = &notes;
    });
    engine.scenes().LoadScene(kRaceScene);
    AutoplayBot bot;

    std::vector<float> before;
    // Each lane switcher is paired with whether it was on its lane in the previous frame.
    std::vector<std::pair<Ref<LaneSwitcher>, bool>> lanes;
    double endedAt = -1.0;
    // Long enough for any level; a race that has not ended by then fails the checks.
    for (int frame = 0; frame < 60 * 240; ++frame) {
        engine.Step(kFrame);
        if (autoplay) bot.AfterFrame(engine);
        // Looked up again after each step until some are found.
        if (lanes.empty())
            for (LaneSwitcher* l : engine.scenes().FindObjectsOfType<LaneSwitcher>())
                lanes.emplace_back(l, false);

        // The probe is used unchecked, so the scene must be loaded and its hook run by the end of
        // the first step.
        const std::vector<float> now = VinePositions(probe->conveyors);
        // The first filled list differs from the empty one before it without any vine having
        // moved, so an empty earlier list is left out.
        if (notes.firstVineMoveFrame < 0 && !before.empty() && now != before)
            notes.firstVineMoveFrame = Time::frameCount();
        // Compared exactly: the smallest shift in any position counts as movement.
        if (notes.targetReached > 0 && now != notes.vinesAtTarget) notes.vinesMovedAfterTarget = true;
        before = now;
        for (auto& [laneSwitcher, wasOnLane] : lanes) {
            // Only the change onto a lane counts, so a hamster already leaning when the target is
            // reached is left out. After the target, off, on, on, off, on makes two leans.
            if (notes.targetReached > 0 && laneSwitcher->isOnLane && !wasOnLane) ++notes.leansAfterTarget;
            // wasOnLane is a reference into the list, so this sets the value the next frame
            // compares with.
            wasOnLane = laneSwitcher->isOnLane;
        }

        // endedAt is set here once, so the buttons are pressed in a single frame and the two
        // seconds run from it.
        if (notes.endings > 0 && endedAt < 0.0) {
            endedAt = Time::time();
            // A player who keeps pressing after the end: nobody may lean any more.
            for (GameplayButtons* b : engine.scenes().FindObjectsOfType<GameplayButtons>())
                engine.ui().PressAt(*b->GetComponent<Button>());
        }
        if (endedAt >= 0.0 && Time::time() - endedAt > 2.0) break;
    }
    notes.hamsters = static_cast<int>(engine.scenes().FindObjectsOfType<Character>().size());
    const PlayerController* player = engine.scenes().FindObjectOfType<PlayerController>();
    // The empty check has to come before front(), since a race that never ended has no ranking.
    notes.playerWon = player && !notes.ranking.empty() && notes.ranking.front() == player->displayName();
    notes.botPresses = bot.presses();
    return notes;
}

TEST(RaceTest, AnAutoplayedRaceRunsItsCourseFromStartToRanking) {
    const RaceNotes p = RunRace(7, true);

    const std::vector<std::string> expectedStart = {"start", "progress"};
    EXPECT_EQ(p.firstEvents, expectedStart);

    // The three entries are indexed below, so a wrong count must stop the test here.
    ASSERT_EQ(p.ticks.size(), 3u);
    EXPECT_EQ(p.ticks[0].number, 3);
    EXPECT_EQ(p.ticks[1].number, 2);
    EXPECT_EQ(p.ticks[2].number, 1);
    EXPECT_NEAR(p.ticks[1].time - p.ticks[0].time, 1.0, kFrame + 1e-6);
    EXPECT_NEAR(p.ticks[2].time - p.ticks[1].time, 1.0, kFrame + 1e-6);
    // The last number also stays up for a second, so the whole countdown takes about three.
    EXPECT_NEAR(p.countdownEnd - p.ticks[2].time, 1.0, kFrame + 1e-6);

    // The conveyors stand still through the countdown; the first move comes in its last frame.
    ASSERT_GE(p.firstVineMoveFrame, 0);
    // -1 would mean the vines never moved, which the line above rules out. Moving in the very
    // frame the countdown ends is allowed.
    EXPECT_GE(p.firstVineMoveFrame, p.countdownEndFrame);

    EXPECT_EQ(p.hamsters, 4);
    EXPECT_EQ(p.eats.size(), 4u) << "every hamster eats at least once";

    EXPECT_EQ(p.targetReached, 1);
    EXPECT_EQ(p.endings, 1);
    ASSERT_EQ(p.ranking.size(), 4u);
    ASSERT_EQ(p.rankingScores.size(), 4u);
    EXPECT_EQ(p.ranking.front(), p.lastScorer) << "the winner is the one whose bite reached the target";
    EXPECT_GE(p.rankingScores.front(), p.targetScore);
    // Only the winner may have reached the target, and ties behind it are fine: with a target of
    // 10, scores of 12, 9, 9, 4 pass.
    for (std::size_t i = 1; i < p.rankingScores.size(); ++i) {
        EXPECT_LT(p.rankingScores[i], p.targetScore);
        EXPECT_LE(p.rankingScores[i], p.rankingScores[i - 1]);
    }

    EXPECT_FALSE(p.vinesMovedAfterTarget) << "every conveyor stops in the frame the target is reached";
    EXPECT_EQ(p.leansAfterTarget, 0);
    EXPECT_GT(p.botPresses, 0);
}

TEST(RaceTest, TheSameSeedRunsTheSameRace) {
    const RaceNotes first = RunRace(11, true);
    const RaceNotes second = RunRace(11, true);
    // Two races that never ended would have equal, empty rankings and would pass the comparisons
    // below.
    ASSERT_EQ(first.endings, 1);
    EXPECT_EQ(first.ranking, second.ranking);
    EXPECT_EQ(first.rankingScores, second.rankingScores);
    // An exact frame number shows drift in timing that equal scores alone could hide.
    EXPECT_EQ(first.targetFrame, second.targetFrame);
    EXPECT_EQ(first.botPresses, second.botPresses);
}

TEST(RaceTest, TheBotWinsMostRacesAndAPlayerWhoNeverPressesLosesThemAll) {
    int botWins = 0;
    const uint32_t seeds[] = {1, 2, 3, 4, 5};
    for (uint32_t seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const RaceNotes idle = RunRace(seed, false);
        // playerWon is also false for an unfinished race, so the race must have ended before it
        // counts as a loss.
        ASSERT_EQ(idle.endings, 1);
        EXPECT_FALSE(idle.playerWon);
        EXPECT_EQ(idle.botPresses, 0);
        // The same seed is raced again in a new engine, this time with the bot, so nothing carries
        // over from the idle race.
        if (RunRace(seed, true).playerWon) ++botWins;
    }
    // The bot wins about nine races in ten on this level; "most" leaves room for an unlucky seed.
    EXPECT_GE(botWins, 3) << "of 5 races";
}

}  // namespace
