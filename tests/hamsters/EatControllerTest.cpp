/*
 * Feeds a hamster's mouth chosen foods and checks the exact order and timing of the events that
 * follow. Build sets up the hamster with an EventRecorder and a FrameHook, EatInFrame delivers the
 * food as a trigger entry in the middle of a frame, and the test steps on and compares the
 * recorder's log. EatInFrame also writes "|" right after the bite, so lines before the mark came
 * with the bite itself and lines after it came later, even in the same frame. The last two tests
 * use a real Leaf, one of them reached through the bite animation and physics.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hamsters/Character.h"
#include "hamsters/EatController.h"
#include "hamsters/HamsterAnimationController.h"
#include "hamsters/HamsterKit.h"
#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "race/ScoreManager.h"
#include "screens/SettingsWidget.h"
#include "vines/Leaf.h"

using namespace munch;
using munch::test::EventRecorder;
using munch::test::FrameHook;
using munch::test::TestFood;

namespace {

constexpr double kFrame = 1.0 / 60.0;

class EatControllerTest : public ::testing::Test {
protected:
    // The flag is static and would otherwise keep the value a previous test left in it.
    void SetUp() override { ScoreManager::targetScoreReached = false; }

    // A hamster with a mouth and nothing else; a scoreboard only when the race end is wanted.
    void Build(int32_t targetScore = 0) {
        // Points the members at the new scene's objects, so pointers taken before a repeated Build
        // must not be used after it.
        engine.scenes().OpenScene([&](Scene& s) {
            SceneObject& root = s.CreateObject("Hammy");
            hammy = &root.AddComponent<Character>();
            SceneObject& mouthObject = root.CreateChild("Mouth");
            mouthObject.AddComponent<TriggerVolume>().SetCapsule(Vec3{0.0f}, 0.3f, 1.0f, 2);
            source = &mouthObject.AddComponent<SoundSource>();
            mouth = &mouthObject.AddComponent<EatController>();
            for (int i = 0; i < 2; ++i) {
                auto& fx = root.CreateChild("BoostFX").AddComponent<ParticleEffect>();
                mouth->animSpeedBoostFX.push_back(&fx);
                auto& stunFx = root.CreateChild("StunFX").AddComponent<ParticleEffect>();
                mouth->onStunFX.push_back(&stunFx);
            }
            mouth->animSpeedBoostSFX = SoundClip::FromSamples("boost", 100, std::vector<float>(10, 0.1f));
            // Two stun sounds, so that choosing one needs a random draw that a test can predict.
            mouth->onStunSFX = {SoundClip::FromSamples("stunA", 100, std::vector<float>(10, 0.1f)),
                                SoundClip::FromSamples("stunB", 100, std::vector<float>(10, 0.1f))};
            recorder = &s.CreateObject("Recorder").AddComponent<EventRecorder>();
            recorder->eat = mouth;
            hook = &s.CreateObject("Hook").AddComponent<FrameHook>();
            // A hamster alone on the scoreboard ends the race as soon as its points reach
            // targetScore; with 0 there is no scoreboard and no race end.
            if (targetScore > 0) {
                auto& scores = s.CreateObject("Scores").AddComponent<ScoreManager>();
                scores.Initialize(targetScore);
                scores.AddNewCharacter(hammy, nullptr);
            }
        });
        engine.Step(kFrame);
    }

    // In the attributes the first number is the points, the third the effect's duration in seconds
    // and the fourth the speed multiplier.
    TestFood& MakeFood(FoodType type, FoodAttributes attributes) {
        return munch::test::MakeFarFood(*engine.scenes().activeScene(), foods, type, attributes);
    }

    // The eat in the middle of a frame, as a trigger entry brings it, followed by a mark in the log.
    // Returns the game time of that frame.
    double EatInFrame(TestFood& food) {
        double at = -1.0;
        // The lambda captures locals by reference, so it must run inside the Step below, before
        // this method returns. The food needs a TriggerVolume, since the result of GetComponent is
        // dereferenced at once.
        hook->once = [&] {
            mouth->OnTriggerEntry(*food.GetComponent<TriggerVolume>());
            recorder->Mark("|");
            at = Time::time();
        };
        engine.Step(kFrame);
        return at;
    }

    Engine engine;
    Character* hammy = nullptr;
    EatController* mouth = nullptr;
    SoundSource* source = nullptr;
    EventRecorder* recorder = nullptr;
    FrameHook* hook = nullptr;
    int foods = 0;
};

TEST_F(EatControllerTest, FindsItsHamsterAndPartsOnCreation) {
    Build();
    // Build assigns none of these three; the controller has looked them up itself, the Character
    // on its parent and the others on its own object.
    EXPECT_EQ(mouth->charType.Get(), hammy);
    EXPECT_EQ(mouth->eatCollider.Get(), mouth->GetComponent<TriggerVolume>());
    EXPECT_EQ(mouth->audioSource.Get(), source);
}

// Without an effect duration nothing but the eat itself happens, whatever the kind of food.
TEST_F(EatControllerTest, FoodWithoutDurationOnlyRaisesTheEat) {
    struct Case {
        FoodType type;
        float duration;
    };
    // The last case shows that a negative duration counts as none, just like 0.
    for (const Case& c : {Case{FoodType::Normal, 0.0f}, Case{FoodType::SpeedBoost, 0.0f},
                          Case{FoodType::StunEffect, 0.0f}, Case{FoodType::SpeedBoost, -1.0f}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // A new scene for each case starts the log and the play count from empty.
        Build();
        TestFood& food = MakeFood(c.type, {1, 2, c.duration, 1.5f});
        EatInFrame(food);
        engine.StepFrames(3);
        EXPECT_EQ(food.eaten, 1);
        EXPECT_EQ(food.eater, &hammy->node());
        EXPECT_EQ(
            recorder->Whats(),
            (std::vector<std::string>{"eat Hammy {1,2," + EventRecorder::Short(c.duration) + ",1.5}", "|"}));
        EXPECT_EQ(source->playCount(), 0);
        EXPECT_EQ(mouth->runningSequenceCount(), 0u);
    }
}

TEST_F(EatControllerTest, AnEntryWithoutFoodIsIgnored) {
    Build();
    SceneObject& other = engine.scenes().activeScene()->CreateObject("Twig");
    other.node().SetPosition(Vec3{-100.0f, 0.0f, 0.0f});
    auto& volume = other.AddComponent<TriggerVolume>();
    mouth->OnTriggerEntry(volume);
    EXPECT_TRUE(recorder->lines.empty());
}

TEST_F(EatControllerTest, ASecondBoostRenewsTheTimeAndSetsItsOwnMultiplier) {
    Build();
    TestFood& first = MakeFood(FoodType::SpeedBoost, {1, 0, 3.0f, 1.5f});
    TestFood& second = MakeFood(FoodType::SpeedBoost, {1, 0, 3.0f, 2.0f});
    const double start = EatInFrame(first);
    EXPECT_TRUE(mouth->animSpeedBoostFX[0]->isPlaying());
    EXPECT_TRUE(mouth->animSpeedBoostFX[1]->isPlaying());
    EXPECT_EQ(source->clip, mouth->animSpeedBoostSFX);
    EXPECT_TRUE(source->isPlaying());
    // One frame less than 2 s, because EatInFrame steps the missing frame itself: the second bite
    // lands 2 s after the first.
    engine.StepSeconds(2.0 - kFrame);
    EatInFrame(second);
    EXPECT_EQ(source->playCount(), 2);
    engine.StepSeconds(4.0);

    // A single "speed 1" at the end shows that both bites share one timer; separate timers would
    // end the boost twice.
    EXPECT_EQ(recorder->Whats(),
              (std::vector<std::string>{"eat Hammy {1,0,3,1.5}", "speed 1.5", "|", "eat Hammy {1,0,3,2}",
                                        "speed 2", "|", "speed 1"}));
    // Renewed at 2 s to three more seconds: the boost ends about 5 s after the first bite, not 6.
    EXPECT_NEAR(recorder->LastTimeOf("speed 1") - start, 5.0, 2 * kFrame);
    EXPECT_FALSE(mouth->animSpeedBoostFX[0]->isPlaying());
    EXPECT_FALSE(mouth->animSpeedBoostFX[1]->isPlaying());
    EXPECT_LE(mouth->animSpeedBoostTime, 0.0f);
}

TEST_F(EatControllerTest, AStunEndsABoostAtOnceAndTheTimerEndsItAgainAtTheEndOfTheFrame) {
    Build();
    TestFood& boost = MakeFood(FoodType::SpeedBoost, {1, 0, 3.0f, 1.5f});
    TestFood& stun = MakeFood(FoodType::StunEffect, {1, 0, 2.0f, 1.0f});
    EatInFrame(boost);
    engine.StepSeconds(0.5);
    // The stun sound is drawn from the game's generator: predict the pick from a copy of it.
    RandomGenerator probe = engine.random();
    const auto expectedClip = mouth->onStunSFX[static_cast<std::size_t>(probe.Range(0, 2))];
    const double stunTime = EatInFrame(stun);

    EXPECT_EQ(recorder->Whats(),
              (std::vector<std::string>{"eat Hammy {1,0,3,1.5}", "speed 1.5", "|", "eat Hammy {1,0,2,1}",
                                        "speed 1", "stun on", "|", "speed 1"}));
    // The second "speed 1" came from the boost timer at the end of the stun's own frame.
    EXPECT_DOUBLE_EQ(recorder->lines.back().time, stunTime);
    EXPECT_EQ(source->clip, expectedClip);
    EXPECT_TRUE(mouth->onStunFX[0]->isPlaying());
    EXPECT_FALSE(mouth->animSpeedBoostFX[0]->isPlaying());

    engine.StepSeconds(2.5);
    EXPECT_EQ(recorder->lines.back().what, "stun off");
    EXPECT_NEAR(recorder->lines.back().time - stunTime, 2.0, 2 * kFrame);
    EXPECT_FALSE(mouth->onStunFX[0]->isPlaying());
    // Eight lines from the check above plus "stun off": the boost timer, already ended, adds
    // nothing more when its 3 s would have run out.
    EXPECT_EQ(recorder->lines.size(), 9u);
}

TEST_F(EatControllerTest, OverlappingStunsEachEndOnTheirOwn) {
    Build();
    TestFood& first = MakeFood(FoodType::StunEffect, {0, 0, 2.0f, 1.0f});
    TestFood& second = MakeFood(FoodType::StunEffect, {0, 0, 2.0f, 1.0f});
    const double t1 = EatInFrame(first);
    // With the second bite 1 s after the first, the stuns end at about 2 s and 3 s. Unlike a
    // boost, a new stun does not renew the old one, so the first "stun off" comes while the second
    // still has a second to run.
    engine.StepSeconds(1.0 - kFrame);
    const double t2 = EatInFrame(second);
    engine.StepSeconds(3.0);

    std::vector<EventRecorder::Line> stuns;
    for (const auto& l : recorder->lines)
        if (l.what.rfind("stun", 0) == 0) stuns.push_back(l);
    ASSERT_EQ(stuns.size(), 4u);
    EXPECT_EQ(stuns[0].what, "stun on");
    EXPECT_EQ(stuns[1].what, "stun on");
    EXPECT_EQ(stuns[2].what, "stun off");
    EXPECT_EQ(stuns[3].what, "stun off");
    EXPECT_NEAR(stuns[2].time - t1, 2.0, 2 * kFrame);
    EXPECT_NEAR(stuns[3].time - t2, 2.0, 2 * kFrame);
}

TEST_F(EatControllerTest, AStunWithoutSoundsStillStunsAndDrawsNothing) {
    Build();
    mouth->onStunSFX.clear();
    TestFood& stun = MakeFood(FoodType::StunEffect, {0, 0, 1.0f, 1.0f});
    // Equal next draws from this copy and the real generator prove that the empty list caused no
    // draw.
    RandomGenerator probe = engine.random();
    EatInFrame(stun);
    EXPECT_EQ(source->playCount(), 0);
    EXPECT_EQ(engine.random().NextU32(), probe.NextU32());
    engine.StepSeconds(1.5);
    EXPECT_EQ(recorder->Whats(),
              (std::vector<std::string>{"eat Hammy {0,0,1,1}", "speed 1", "stun on", "|", "stun off"}));
}

// The winning eat's own boost starts, is reset with everything else at the end of that frame, and
// its timer, which the race end did not cancel, still runs out later.
TEST_F(EatControllerTest, AWinningBoostIsResetAtTheEndOfTheFrameAndItsTimerStillEnds) {
    Build(5);
    // Five points meet the target of 5 in a single bite, so the race ends within the boost's own
    // frame.
    TestFood& boost = MakeFood(FoodType::SpeedBoost, {5, 0, 3.0f, 1.5f});
    const double eatTime = EatInFrame(boost);
    EXPECT_EQ(recorder->Whats(),
              (std::vector<std::string>{"eat Hammy {5,0,3,1.5}", "speed 1.5", "|", "speed 1", "stun off"}));
    // Entry 3 is the reset's "speed 1": it follows the mark yet has the bite's own time, so it
    // belongs to the end of that frame.
    EXPECT_DOUBLE_EQ(recorder->lines[3].time, eatTime);
    EXPECT_FALSE(mouth->animSpeedBoostFX[0]->isPlaying());

    engine.StepSeconds(3.5);
    ASSERT_EQ(recorder->lines.size(), 6u);
    EXPECT_EQ(recorder->lines[5].what, "speed 1");
    EXPECT_NEAR(recorder->lines[5].time - eatTime, 3.0, 2 * kFrame);
}

// A stun still running when the race ends is cancelled: its end comes only from the reset, once.
TEST_F(EatControllerTest, TheRaceEndCancelsARunningStunAndResetsOnce) {
    Build(5);
    TestFood& stun = MakeFood(FoodType::StunEffect, {1, 0, 2.0f, 1.0f});
    // 1 + 4 points reach the target of 5. This food has no duration, so it starts no effect of its
    // own.
    TestFood& winner = MakeFood(FoodType::Normal, {4, 0, 0.0f, 1.0f});
    EatInFrame(stun);
    engine.StepSeconds(0.5);
    EatInFrame(winner);
    // Runs to about 3.5 s after the stun, well past its 2 s, so an uncancelled timer would have
    // added a second "stun off".
    engine.StepSeconds(3.0);
    EXPECT_EQ(recorder->Whats(),
              (std::vector<std::string>{"eat Hammy {1,0,2,1}", "speed 1", "stun on", "|",
                                        "eat Hammy {4,0,0,1}", "|", "speed 1", "stun off"}));
    EXPECT_FALSE(mouth->onStunFX[0]->isPlaying());
}

// The whole bite: the clip's start-eating moment opens the mouth over a leaf, the physics step
// reports the leaf and it is eaten once; done-eating closes the mouth again.
TEST_F(EatControllerTest, TheBiteClipOpensAndClosesTheMouthAroundARealLeaf) {
    HamsterAnimationController* anim = nullptr;
    Leaf* leaf = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        SceneObject& root = s.CreateObject("Hammy");
        hammy = &root.AddComponent<Character>();
        SceneObject& model = root.CreateChild("Model");
        model.AddComponent<Animator>(test::BiteMachine(0.6f, 0.1f, 0.4f));
        anim = &model.AddComponent<HamsterAnimationController>();
        SceneObject& mouthObject = root.CreateChild("Mouth");
        mouthObject.AddComponent<TriggerVolume>().SetCapsule(Vec3{0.0f}, 0.3f, 1.0f, 2);
        mouthObject.AddComponent<SoundSource>();
        mouth = &mouthObject.AddComponent<EatController>();
        recorder = &s.CreateObject("Recorder").AddComponent<EventRecorder>();
        recorder->eat = mouth;
        SceneObject& leafObject = s.CreateObject("Leaf");
        leafObject.AddComponent<TriggerVolume>().SetSphere(Vec3{0.0f}, 0.2f);
        leaf = &leafObject.AddComponent<Leaf>();
        leaf->foodAttributes = {3, 1, 0.0f, 1.0f};
    });
    // Mouth and leaf both sit at the origin, so an open mouth would meet the leaf in the very
    // first step, before the clip has begun.
    mouth->eatCollider->SetEnabled(false);
    engine.Step(kFrame);
    EXPECT_TRUE(recorder->lines.empty());

    anim->EatRTrigger();
    engine.StepSeconds(0.25);
    EXPECT_TRUE(mouth->eatCollider->enabled());
    EXPECT_EQ(recorder->Whats(), (std::vector<std::string>{"eat Hammy {3,1,0,1}"}));
    engine.StepSeconds(0.3);
    EXPECT_FALSE(mouth->eatCollider->enabled());
    // Still one line: the leaf was not eaten again while the mouth stayed open.
    EXPECT_EQ(recorder->lines.size(), 1u);
}

// The sound switch silences every sound of a bite: the leaf's crunch, the boost's and the stun's. The
// random picks are drawn all the same, so the race after the bite is the same with sound or without.
TEST_F(EatControllerTest, EveryBiteSoundObeysTheSoundSwitch) {
    for (const FoodType type : {FoodType::Normal, FoodType::SpeedBoost, FoodType::StunEffect}) {
        uint32_t drawAfterWithSound = 0;
        // Sound on must come first, because the silent run is compared with the draw it stores.
        for (const bool soundOn : {true, false}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(type)) + (soundOn ? " sound on" : " sound off"));
            SettingsWidget::isSoundActive(soundOn);
            Build();
            SceneObject& leafObject = engine.scenes().activeScene()->CreateObject("Leaf");
            // Far from the mouth, so the physics step cannot report it and the hook's call is the
            // one bite.
            leafObject.node().SetPosition(Vec3{100.0f, 0.0f, 0.0f});
            auto& volume = leafObject.AddComponent<TriggerVolume>();
            volume.SetSphere(Vec3{0.0f}, 0.2f);
            auto& crunch = leafObject.AddComponent<SoundSource>();
            Leaf& leaf = leafObject.AddComponent<Leaf>();
            leaf.foodType = type;
            leaf.foodAttributes = {1, 1, type == FoodType::Normal ? 0.0f : 1.0f, 1.5f};
            leaf.eatSFX = {SoundClip::FromSamples("crunchA", 100, std::vector<float>(10, 0.1f)),
                           SoundClip::FromSamples("crunchB", 100, std::vector<float>(10, 0.1f))};
            // The same seed for both runs, set after Build so that draws made during setup do not
            // count.
            engine.random().Seed(7);
            hook->once = [&] { mouth->OnTriggerEntry(volume); };
            engine.Step(kFrame);
            ASSERT_FALSE(recorder->lines.empty()) << "the leaf was eaten";
            EXPECT_EQ(crunch.playCount(), soundOn ? 1 : 0) << "the leaf's crunch";
            // Plain food has no sound on the mouth's own source, even with the sound on.
            EXPECT_EQ(source->playCount(), soundOn && type != FoodType::Normal ? 1 : 0) << "boost or stun";
            // The next number depends on how many were drawn before it, so equality means the
            // silent run drew as often as the audible one.
            const uint32_t next = engine.random().NextU32();
            if (soundOn)
                drawAfterWithSound = next;
            else
                EXPECT_EQ(next, drawAfterWithSound) << "the same draws with sound or without";
        }
    }
}

}  // namespace
