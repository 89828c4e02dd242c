/*
 * Checks the background music: which clip plays after each game event, how loud it is, and that
 * one manager survives scene loads. Tests raise the static events of the game, score, cutout and
 * start screen classes in the order a race would, then look at the manager's own sound source.
 * Clips carry plain names so that expectations can be written as words. The manager registers
 * itself in a static instance and subscribes to static events, so several tests also count
 * listeners to catch duplicates and leftovers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hamsters/AIController.h"
#include "hamsters/PlayerController.h"
#include "platform/Audio.h"
#include "platform/Curve.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "race/GameManager.h"
#include "race/ScoreManager.h"
#include "screens/CutoutMaskUI_Manager.h"
#include "screens/SettingsWidget.h"
#include "screens/StartScreenManager.h"
#include "sound/BGMManager.h"
#include "support/StandInHamsters.h"

using namespace munch;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// Ten seconds of silence: long enough that nothing ends while a test watches it.
std::shared_ptr<SoundClip> Clip(const char* name) {
    return SoundClip::FromSamples(name, 100, std::vector<float>(1000, 0.0f));
}

// One set of clips per test. The curve rises from 0.1 to 0.9, so a volume taken from it in these
// tests differs from both the default of 1.0 and the 0.6 a test sets.
struct Music {
    std::shared_ptr<SoundClip> menu = Clip("menu"), race = Clip("race"), winner = Clip("winner"),
                               loser = Clip("loser"), booster = Clip("booster");
    AnimationCurve curve = AnimationCurve::Linear(0.0f, 0.1f, 1.0f, 0.9f);
};

// The source goes on the same object before the manager does, and the manager's audio field is not
// assigned here: it finds the source by itself.
BGMManager& AddMusic(Scene& s, const Music& m) {
    auto& object = s.CreateObject("Music");
    object.AddComponent<SoundSource>().loop = true;
    auto& bgm = object.AddComponent<BGMManager>();
    bgm.menuBGM = m.menu;
    bgm.gameplayBGM = m.race;
    bgm.winnerBGM = m.winner;
    bgm.loseBGM = m.loser;
    bgm.boosterSFX = m.booster;
    bgm.boosterVolumeCurve = m.curve;
    return bgm;
}

SoundSource& Source(const BGMManager& bgm) {
    return *bgm.audio;
}
// The clip's name counts only while it is actually playing, because a stopped source may still
// hold its last clip.
std::string Playing(const BGMManager& bgm) {
    const SoundSource& s = *bgm.audio;
    return s.isPlaying() && s.clip ? s.clip->name : "silence";
}

using test::StandInOpponent;
using test::StandInPlayer;

// Scene 1 is a start menu and scene 2 a race; both carry a music manager of their own, as content may.
void RegisterScenes(Engine& engine, const Music& m) {
    // The builders hold the Music by reference and run again on each load, so it must live for as
    // long as scenes are being loaded.
    engine.scenes().Register(1, "StartMenu", [&m](Scene& s) {
        AddMusic(s, m);
        s.CreateObject("StartScreen").AddComponent<StartScreenManager>();
    });
    engine.scenes().Register(2, "Race", [&m](Scene& s) { AddMusic(s, m); });
}

TEST(BGMManagerTest, OneManagerSurvivesEveryLoadAndKeepsItsMusicGoing) {
    Engine engine;
    Music m;
    RegisterScenes(engine, m);
    engine.scenes().LoadScene(1);
    engine.Step(kFrame);
    BGMManager* kept = BGMManager::instance.Get();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(Playing(*kept), "menu") << "from the start menu's first frame";

    engine.scenes().LoadScene(2);
    engine.Step(kFrame);
    GameManager::OnGameStart.Raise();
    // Counted after the race music has begun; an unchanged count three frames later shows that it
    // was not restarted, which the clip's name alone could not tell.
    const int plays = Source(*kept).playCount();
    engine.StepFrames(3);
    EXPECT_EQ(Playing(*kept), "race");
    EXPECT_EQ(Source(*kept).playCount(), plays) << "the race scene's own manager interrupts nothing";

    // The scenes alternate and end on the start menu, so each load brings in a rival manager and
    // the last one must bring back the menu music.
    for (int load : {1, 2, 1}) {
        engine.scenes().LoadScene(load);
        engine.StepFrames(2);
        EXPECT_EQ(engine.scenes().FindObjectsOfType<BGMManager>(), std::vector<BGMManager*>{kept});
        EXPECT_EQ(BGMManager::instance.Get(), kept);
        // A rival that was removed without unsubscribing would make this 2.
        EXPECT_EQ(StartScreenManager::OnStartMenuLoadEvent.count(), 1u) << "only the kept one hears it";
    }
    EXPECT_EQ(Playing(*kept), "menu") << "back in the start menu";
}

TEST(BGMManagerTest, BoosterReplacesTheRaceMusicWithItsCurveDrivenVolume) {
    Engine engine;
    Music m;
    BGMManager* bgm = nullptr;
    engine.scenes().OpenScene([&](Scene& s) { bgm = &AddMusic(s, m); });
    GameManager::OnGameStart.Raise();
    engine.StepFrames(10);
    ASSERT_EQ(Playing(*bgm), "race");

    ScoreManager::OnTargetScoreReached.Raise();
    EXPECT_EQ(Playing(*bgm), "booster");
    // Checked without stepping a frame: the clip starts from its beginning and the volume is
    // already the curve's first value, 0.1, so no frame is heard at the old volume.
    EXPECT_EQ(Source(*bgm).position(), 0.0f);
    EXPECT_FLOAT_EQ(Source(*bgm).volume(), m.curve.Evaluate(0.0f));

    // A curve unit lasts four seconds: one second of frames later the curve is read at 0.25.
    engine.StepFrames(60);
    // Sixty frames are one second, a quarter of the curve's four, giving 0.1 + 0.25 * 0.8 = 0.3.
    // The tolerance covers the rounding of the summed frame times.
    EXPECT_NEAR(Source(*bgm).volume(), m.curve.Evaluate(0.25f), 1e-4f);

    // The ranking music ends the curve and plays at the music's own volume, as does the next race.
    CutoutMaskUI_Manager::OnGameEndBoosterEnd.Raise();
    // No ranking was announced in this test, so the player does not count as the winner and the
    // losing music is chosen.
    EXPECT_EQ(Playing(*bgm), "loser");
    EXPECT_EQ(Source(*bgm).volume(), 1.0f);
    // Another second passes to show that the curve no longer writes the volume; a curve still
    // running would have moved it away from 1.
    engine.StepFrames(60);
    EXPECT_EQ(Source(*bgm).volume(), 1.0f);
    GameManager::OnGameStart.Raise();
    EXPECT_EQ(Source(*bgm).volume(), 1.0f);
}

// The booster's volume is the roar's alone: whatever volume the music had before is what it gets back,
// also when the race is left before the ranking music (a menu load or a new race while it roars).
TEST(BGMManagerTest, TheMusicGetsItsVolumeBackWhenTheBoosterEnds) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas below capture nothing and act only
        // through static events.
        void (*end)();
    };
    const Case cases[] = {
        {"ranking music", [] { CutoutMaskUI_Manager::OnGameEndBoosterEnd.Raise(); }},
        {"next race", [] { GameManager::OnGameStart.Raise(); }},
        {"start menu", [] { StartScreenManager::OnStartMenuLoadEvent.Raise(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine engine;
        Music m;
        BGMManager* bgm = nullptr;
        engine.scenes().OpenScene([&](Scene& s) { bgm = &AddMusic(s, m); });
        // Set before the race and different from the default, so restoring a fixed 1.0 instead of
        // the remembered volume would fail.
        Source(*bgm).SetVolume(0.6f);
        GameManager::OnGameStart.Raise();
        ScoreManager::OnTargetScoreReached.Raise();
        engine.StepFrames(30);
        // After 30 frames the curve is read at 0.125 and gives 0.2. Without this check, a booster
        // that never touched the volume would pass the rest.
        ASSERT_NE(Source(*bgm).volume(), 0.6f) << "the curve drives the roar";
        c.end();
        EXPECT_FLOAT_EQ(Source(*bgm).volume(), 0.6f);
        // Restoring the volume once is not enough: a curve left running would overwrite it on the
        // next frames.
        engine.StepFrames(30);
        EXPECT_FLOAT_EQ(Source(*bgm).volume(), 0.6f) << "the curve has stopped";
    }
}

struct RankingCase {
    const char* name;
    bool playerFirst;
    bool emptyRanking;
    const char* music;
};

class BGMRankingTest : public ::testing::TestWithParam<RankingCase> {};

TEST_P(BGMRankingTest, RankingMusicFollowsWhetherThePlayerWon) {
    const RankingCase& c = GetParam();
    Engine engine;
    Music m;
    BGMManager* bgm = nullptr;
    Character* player = nullptr;
    Character* opponent = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        bgm = &AddMusic(s, m);
        player = &s.CreateObject("Player").AddComponent<StandInPlayer>();
        opponent = &s.CreateObject("Opponent").AddComponent<StandInOpponent>();
    });
    // The ranking lists the winner first, so swapping the two characters is all that separates a
    // win from a loss. An empty list has no first entry to look at and must count as a loss.
    std::vector<Character*> ranking;
    if (!c.emptyRanking)
        ranking = c.playerFirst ? std::vector<Character*>{player, opponent}
                                : std::vector<Character*>{opponent, player};
    // The order matters: the booster starts, the ranking then decides the winner, and only the end
    // of the booster turns that decision into music.
    ScoreManager::OnTargetScoreReached.Raise();
    ScoreManager::OnGameEndEvent.Raise(ranking);
    engine.StepFrames(5);
    CutoutMaskUI_Manager::OnGameEndBoosterEnd.Raise();
    EXPECT_EQ(Playing(*bgm), c.music);
    EXPECT_EQ(bgm->isWinner, c.playerFirst && !c.emptyRanking);
}

// The case names become part of the test names, so they may hold only letters, digits and no
// spaces.
INSTANTIATE_TEST_SUITE_P(Results, BGMRankingTest,
                         ::testing::Values(RankingCase{"PlayerFirst", true, false, "winner"},
                                           RankingCase{"OpponentFirst", false, false, "loser"},
                                           RankingCase{"NobodyRanked", false, true, "loser"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(BGMManagerTest, SoundToggleSilencesAndThenRestartsTheClipFromItsStart) {
    Engine engine;
    Music m;
    BGMManager* bgm = nullptr;
    engine.scenes().OpenScene([&](Scene& s) { bgm = &AddMusic(s, m); });
    GameManager::OnGameStart.Raise();
    engine.StepFrames(30);
    // Makes sure the clip has moved on, as otherwise the later position of 0 would not prove a
    // restart.
    ASSERT_GT(Source(*bgm).position(), 0.0f);

    SettingsWidget::isSoundActive(false);
    EXPECT_FALSE(Source(*bgm).enabled());
    EXPECT_EQ(Playing(*bgm), "silence");

    const int plays = Source(*bgm).playCount();
    SettingsWidget::isSoundActive(true);
    EXPECT_TRUE(Source(*bgm).enabled());
    EXPECT_EQ(Playing(*bgm), "race");
    EXPECT_EQ(Source(*bgm).position(), 0.0f);
    // Switching sounds on must start the clip exactly once.
    EXPECT_EQ(Source(*bgm).playCount(), plays + 1);
}

TEST(BGMManagerTest, AfterOffAndOnAgainOnlyTheMenuLoadIsNoLongerHeard) {
    Engine engine;
    Music m;
    BGMManager* bgm = nullptr;
    engine.scenes().OpenScene([&](Scene& s) { bgm = &AddMusic(s, m); });
    ASSERT_EQ(StartScreenManager::OnStartMenuLoadEvent.count(), 1u);

    bgm->sceneObject().SetActive(false);
    bgm->sceneObject().SetActive(true);
    // Deactivating drops the menu listener and activating does not add it again, unlike the
    // listener for the race start.
    EXPECT_TRUE(StartScreenManager::OnStartMenuLoadEvent.empty());
    StartScreenManager::OnStartMenuLoadEvent.Raise();
    // No clip was started earlier in this test, so silence means that the raised event reached
    // nobody.
    EXPECT_EQ(Playing(*bgm), "silence");

    GameManager::OnGameStart.Raise();
    EXPECT_EQ(Playing(*bgm), "race") << "its other subscriptions are back";
}

TEST(BGMManagerTest, TheMenuLoadListenerLeavesWithTheManager) {
    {
        Engine engine;
        Music m;
        engine.scenes().OpenScene([&](Scene& s) { AddMusic(s, m); });
        ASSERT_EQ(StartScreenManager::OnStartMenuLoadEvent.count(), 1u);
        // The object is gone only after a frame has been stepped, so the listener count is read
        // after that.
        Destroy(BGMManager::instance->sceneObject());
        engine.StepFrames(1);
        EXPECT_TRUE(StartScreenManager::OnStartMenuLoadEvent.empty());
    }
    // Read once more with the engine destroyed: the event is static and outlives it, so a leftover
    // listener would point at a dead manager.
    EXPECT_TRUE(StartScreenManager::OnStartMenuLoadEvent.empty());
}

}  // namespace
