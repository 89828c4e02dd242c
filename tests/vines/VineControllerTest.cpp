/*
 * Runs the vine conveyor inside a real Engine and checks, frame by frame, where its copies of the
 * race's vines stand along z. A moving test builds source vines, hands them to Initialize with the
 * level data, raises the countdown's end to start the movement, and then steps the engine. The
 * conveyor makes its step at the end of a frame, so an event raised during that frame already
 * counts. The countdown, progress and target events are static and reach every listening conveyor,
 * while the eat controller's events belong to one hamster.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "VineFixtures.h"
#include "hamsters/EatController.h"
#include "platform/AllocationCounter.h"
#include "platform/Curve.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "race/CountdownTimer.h"
#include "race/GameManager.h"
#include "race/ScoreManager.h"
#include "shared/LevelDataSO.h"
#include "vines/VineController.h"

using namespace munch;
using namespace munch::test;

namespace {

// The expected steps below are worked out from this length: at speed 10 and a curve value of 1, 10
// × 0.02 × 1.6 = 0.32 units a frame without boost.
constexpr double kFrame = 0.02;

// Raises the race's target-reached event from inside a frame, as an eat in the physics step would.
class TargetReacher : public Component {
    MUNCH_COMPONENT(TargetReacher)
public:
    // Set by a test just before the frame in which the event should come.
    bool armed = false;
    void OnFrame() override {
        if (!armed) return;
        // Disarmed before raising, so one arming gives exactly one event however many frames
        // follow.
        armed = false;
        ScoreManager::OnTargetScoreReached.Raise();
    }
};

// Hamsters with a conveyor each (no eat controller), and the initialized vines of the race at z = 0
// under their own holder, as the race set-up leaves them.
class ConveyorTest : public ::testing::Test {
protected:
    // The holder and the referee are made while the scene opens, so both are there before a test
    // adds conveyors. The constant curve keeps the speed at maxSpeed whatever the progress, which
    // lets most tests ignore progress.
    ConveyorTest() {
        engine.scenes().OpenScene([&](Scene& s) {
            vineHolder = &s.CreateObject("Vines");
            reacher = &s.CreateObject("Referee").AddComponent<TargetReacher>();
        });
        level.maxSpeed = 10.0f;
        level.speedOverLevelDuration = AnimationCurve::Constant(1.0f);
        level.leavesPerVine = 2;
        level.leavesLevelDataToSpawn = {{&MakeLeafTemplate("Leaf"), 1}};
    }

    // Hamsters stand 3 units apart along x. That does not touch the measured positions, which are
    // local to each conveyor. No eat controller is set, so tests call the conveyor's listeners
    // directly.
    VineController& NewConveyor() {
        SceneObject& hamster = engine.scenes().activeScene()->CreateObject("Hamster");
        hamster.node().SetLocalPosition({static_cast<float>(conveyors++) * 3.0f, 0.0f, 0.0f});
        return hamster.CreateChild("Conveyor").AddComponent<VineController>();
    }
    // Gives a vine with three places and, from leavesPerVine, two leaves already on it. Three
    // places for two leaves leave room for different arrangements, which the shuffle tests need.
    Ref<Vine> NewInitializedVine(float stemLength, Vec3 localPosition = Vec3(0.0f)) {
        Vine& vine = Clone(MakeVineTemplate("Vine", stemLength, PointsAlongStem(3), 1), &vineHolder->node());
        vine.node().SetLocalPosition(localPosition);
        vine.Initialize(level.leavesLevelDataToSpawn, level.leavesPerVine);
        return &vine;
    }
    // The checked at() turns a missing vine into a failed test instead of a read past the end of
    // the list.
    static float Z(const VineController& c, std::size_t i) {
        return c.spawnedVines.at(i)->node().localPosition().z;
    }
    // Returns a copy of the positions, so it can be kept as the state before a step. It allocates,
    // which is why the allocation test reads Z instead.
    static std::vector<float> Zs(const VineController& c) {
        std::vector<float> out;
        for (std::size_t i = 0; i < c.spawnedVines.size(); ++i) out.push_back(Z(c, i));
        return out;
    }

    Engine engine;
    SceneObject* vineHolder = nullptr;
    TargetReacher* reacher = nullptr;
    LevelDataSO level;
    int conveyors = 0;
};

// Each copy starts at minus the sum of twice the stems up to and including its own, less an offset
// of 10. For stems 5 and 3 that is -(10 + 10) = -20 and -(10 + 6 + 10) = -26; the whole length, 10
// + 6 = 16, leaves the offset out.
TEST_F(ConveyorTest, CopiesLineUpBehindEachOtherByTwiceTheirStemsPlusTheOffset) {
    VineController& conveyor = NewConveyor();
    const std::vector<Ref<Vine>> vines{NewInitializedVine(5.0f, {0.25f, -1.0f, 0.0f}),
                                       NewInitializedVine(3.0f)};
    // Turned, and placed off the axis above, so that the checks can tell a copy that keeps its
    // source's x, y and rotation from one that resets them. Only z is replaced by the line-up.
    vines[0]->node().SetLocalEulerAngles({0.0f, 30.0f, 0.0f});

    conveyor.Initialize(level, vines);

    EXPECT_FLOAT_EQ(conveyor.totalVineLength, 16.0f);
    ASSERT_EQ(conveyor.spawnedVines.size(), 2u);
    EXPECT_EQ(Zs(conveyor), (std::vector<float>{-20.0f, -26.0f}));
    const Node& first = conveyor.spawnedVines[0]->node();
    EXPECT_EQ(first.parent(), &conveyor.node());
    EXPECT_FLOAT_EQ(first.localPosition().x, 0.25f);
    EXPECT_FLOAT_EQ(first.localPosition().y, -1.0f);
    // A quaternion and its negative are the same rotation, so the absolute dot product is compared
    // with 1.
    EXPECT_GT(std::fabs(glm::dot(first.localRotation(), vines[0]->node().localRotation())), 1.0f - 1e-6f);
    for (const Ref<Vine>& copy : conveyor.spawnedVines) {
        EXPECT_NE(copy.Get(), vines[0].Get());
        EXPECT_EQ(copy->spawnedLeaves.size(), 2u) << "the copy's own leaves, registered";
        for (const Ref<LeafParent>& leaf : copy->spawnedLeaves)
            EXPECT_EQ(leaf->node().parent(), &copy->node());
    }
}

// One mix of curve, race progress and boost with the step it must give: 10 × curve at progress ×
// 0.02 × a factor, which is 1.6 at animSpeed 1 and 2.0 at 1.5.
struct SpeedCase {
    const char* name;
    AnimationCurve curve;
    float progress;
    float animSpeed;
    float step;  // units per 0.02 s frame, maxSpeed 10
};

class ConveyorSpeedTest : public ConveyorTest, public ::testing::WithParamInterface<SpeedCase> {};

// Boost and progress are set before the countdown ends, so the very first step must already use
// them. Three frames from -20 and -26 stay far from any loop-back, which would spoil the plain
// differences.
TEST_P(ConveyorSpeedTest, EveryVineMovesOneStepPerFrame) {
    level.speedOverLevelDuration = GetParam().curve;
    VineController& conveyor = NewConveyor();
    conveyor.Initialize(level, {NewInitializedVine(5.0f), NewInitializedVine(3.0f)});
    conveyor.OnAnimSpeedModifierListener(GetParam().animSpeed);
    GameManager::OnUpdateGameDuration.Raise(GetParam().progress);
    CountdownTimer::OnCountdownEnd.Raise();

    for (int frame = 0; frame < 3; ++frame) {
        const std::vector<float> before = Zs(conveyor);
        engine.Step(kFrame);
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_NEAR(Z(conveyor, i) - before[i], GetParam().step, 1e-5f)
                << "vine " << i << ", frame " << frame;
    }
}

// The line from 0 to 4 gives 2 at progress 0.5, twice the plain step: 0.64. The boost raises the
// factor from 1.6 to 2.0, so 0.2 × 2.0 = 0.4.
INSTANTIATE_TEST_SUITE_P(
    Factors, ConveyorSpeedTest,
    ::testing::Values(SpeedCase{"no_boost", AnimationCurve::Constant(1.0f), 0.0f, 1.0f, 0.32f},
                      SpeedCase{"curve_at_progress", AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 4.0f), 0.5f,
                                1.0f, 0.64f},
                      SpeedCase{"boost", AnimationCurve::Constant(1.0f), 0.0f, 1.5f, 0.4f}),
    CaseName{});

TEST_F(ConveyorTest, NothingMovesBeforeTheCountdownEndsWhileProgressAdvances) {
    VineController& conveyor = NewConveyor();
    conveyor.Initialize(level, {NewInitializedVine(5.0f)});

    // Counting from 1 makes the last raised progress 0.30, the value checked after the loop.
    for (int frame = 1; frame <= 30; ++frame) {
        GameManager::OnUpdateGameDuration.Raise(0.01f * static_cast<float>(frame));
        engine.Step(kFrame);
    }
    EXPECT_FLOAT_EQ(conveyor.progress, 0.3f);
    EXPECT_FLOAT_EQ(Z(conveyor, 0), -20.0f);

    // The first step comes at the end of the frame in which the countdown ended.
    CountdownTimer::OnCountdownEnd.Raise();
    engine.Step(kFrame);
    EXPECT_GT(Z(conveyor, 0), -20.0f);
}

TEST_F(ConveyorTest, EachVineLoopsBackAtThreeStemsByTheWholeLengthKeepingTheSpacing) {
    VineController& conveyor = NewConveyor();
    conveyor.Initialize(level, {NewInitializedVine(5.0f), NewInitializedVine(3.0f)});
    CountdownTimer::OnCountdownEnd.Raise();
    // Three times each vine's own stem, 5 and 3.
    const std::array<float, 2> threshold{15.0f, 9.0f};
    std::array<int, 2> loops{0, 0};

    // From -20 the first vine needs 110 steps to pass 15: it reaches 15.2 and goes back to -0.8.
    // After that it loops about every 16 / 0.32 = 50 frames, so 400 frames hold well over the
    // three loops asked for.
    for (int frame = 0; frame < 400; ++frame) {
        const std::vector<float> before = Zs(conveyor);
        engine.Step(kFrame);
        for (std::size_t i = 0; i < 2; ++i) {
            // Where the vine would stand after this step without looping. Forward steps only raise
            // z, so a lower z afterwards means a loop-back, and this value tells whether it came
            // at the right moment.
            const float moved = before[i] + 0.32f;
            EXPECT_LT(before[i], threshold[i]) << "vine " << i << " never rests past its threshold";
            if (Z(conveyor, i) < before[i]) {
                ++loops[i];
                EXPECT_GE(moved, threshold[i] - 1e-4f) << "vine " << i << " looped early";
                EXPECT_NEAR(Z(conveyor, i), moved - 16.0f, 1e-4f) << "vine " << i;
            } else {
                EXPECT_LT(moved, threshold[i] + 1e-4f) << "vine " << i << " missed its loop-back";
            }
        }
        // While one vine has looped once more than the other, their distance is off by the whole
        // length of 16. The spacing of 6 can be compared only when both have looped equally often.
        if (loops[0] == loops[1]) {
            EXPECT_NEAR(Z(conveyor, 0) - Z(conveyor, 1), 6.0f, 1e-3f) << "frame " << frame;
        }
    }
    EXPECT_GE(loops[0], 3);
    EXPECT_GE(loops[1], 3);
}

// Which spawn point each leaf of a vine stands on, in the vine's leaf order ("0,2": the first leaf on
// point 0, the second on point 2); "?" for a leaf on no point.
std::string Arrangement(const Vine& vine) {
    std::string out;
    for (const Ref<LeafParent>& leaf : vine.spawnedLeaves) {
        if (!out.empty()) out += ",";
        std::string at = "?";
        // A leaf is matched to its point by position, within a small tolerance. The spawn points
        // must therefore lie apart, or the last matching one would be reported.
        for (std::size_t i = 0; i < vine.leafSpawnData.size(); ++i)
            if (glm::length(leaf->node().localPosition() - vine.leafSpawnData[i].position) < 1e-5f)
                at = std::to_string(i);
        out += at;
    }
    return out;
}

// Two leaves on three points can stand in six ways; every hamster's copy of the same vine draws its
// own, so across the conveyors of a race every way turns up, each leaf on a point of its own.
TEST_F(ConveyorTest, EveryConveyorShufflesItsOwnCopyOfTheSameVine) {
    const Ref<Vine> initialized = NewInitializedVine(5.0f);
    std::set<std::string> seen;
    // Were the six ways equally likely, 60 draws would miss one of them only about once in ten
    // thousand runs.
    for (int hamster = 0; hamster < 60; ++hamster) {
        VineController& conveyor = NewConveyor();
        conveyor.Initialize(level, {initialized});
        const std::string arrangement = Arrangement(*conveyor.spawnedVines.at(0));
        // Two single-digit points and a comma make three characters. Stopping here otherwise keeps
        // the reads at 0 and 2 below within the string and on the digits.
        ASSERT_EQ(arrangement.size(), 3u) << arrangement;
        EXPECT_EQ(arrangement.find('?'), std::string::npos) << arrangement;
        EXPECT_NE(arrangement[0], arrangement[2]) << "two leaves on one point";
        seen.insert(arrangement);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"0,1", "0,2", "1,0", "1,2", "2,0", "2,1"}));
}

// Each loop-back deals the vine's leaves out again, so the same vine comes round differently.
TEST_F(ConveyorTest, EveryLoopBackShufflesTheVinesLeavesAgain) {
    level.maxSpeed = 200.0f;  // 6.4 units a frame: a loop-back every few frames
    VineController& conveyor = NewConveyor();
    conveyor.Initialize(level, {NewInitializedVine(5.0f)});
    CountdownTimer::OnCountdownEnd.Raise();
    std::set<std::string> seen;
    int loops = 0;
    for (int frame = 0; frame < 2000 && loops < 60; ++frame) {
        const float before = Z(conveyor, 0);
        engine.Step(kFrame);
        // A loop-back frame moves the vine 6.4 on and 10 back, a net -3.6, so a frame in which z
        // did not fall had no loop-back and is skipped.
        if (Z(conveyor, 0) >= before) continue;
        ++loops;
        const std::string arrangement = Arrangement(*conveyor.spawnedVines[0]);
        EXPECT_EQ(arrangement.find('?'), std::string::npos) << arrangement;
        EXPECT_NE(arrangement[0], arrangement[2]) << "two leaves on one point";
        seen.insert(arrangement);
    }
    ASSERT_EQ(loops, 60);
    EXPECT_EQ(seen.size(), 6u) << "every way of standing comes round";
}

// Steps of exactly half a unit (1/64 s frames at 20 units a second, no boost: 20/64 × 1.6) take the
// vine from -20 onto its threshold of 15 exactly: reaching three stems is enough to loop back.
TEST_F(ConveyorTest, AVineThatLandsExactlyOnItsThresholdLoopsBackInThatStep) {
    level.maxSpeed = 20.0f;
    VineController& conveyor = NewConveyor();
    conveyor.Initialize(level, {NewInitializedVine(5.0f)});
    CountdownTimer::OnCountdownEnd.Raise();
    std::vector<float> zs;
    // Records z before each step and stops once a step has moved the vine back, so the last entry
    // is the place just before the loop-back. The way from -20 to 15 takes 70 steps of 0.5, within
    // the limit of 100.
    for (int frame = 0; frame < 100 && (zs.empty() || zs.back() <= Z(conveyor, 0)); ++frame) {
        zs.push_back(Z(conveyor, 0));
        engine.Step(1.0 / 64.0);
    }
    ASSERT_GE(zs.size(), 2u);
    // Halves are exact in binary floating point, so these checks can ask for equality; a rounded
    // step could miss 15 by a hair and hide whether reaching it is enough.
    EXPECT_EQ(zs.back() - zs[zs.size() - 2], 0.5f) << "the steps are exact";
    EXPECT_EQ(zs.back(), 14.5f) << "the last place before the loop-back";
    EXPECT_EQ(Z(conveyor, 0), 5.0f) << "15 reached and looped back by the conveyor's 10";
}

TEST_F(ConveyorTest, LoopBackRestoresEatenLeavesOfThatVine) {
    VineController& conveyor = NewConveyor();
    conveyor.Initialize(level, {NewInitializedVine(5.0f)});
    Node& eater = engine.scenes().activeScene()->CreateObject("Eater").node();
    for (const Ref<LeafParent>& leaf : conveyor.spawnedVines[0]->spawnedLeaves) leaf->GetLeaf()->Eat(eater);
    CountdownTimer::OnCountdownEnd.Raise();

    // One counter runs through both waits, so a conveyor that stood still would fail the test
    // rather than hang it. The first wait ends after 107 steps at about 14.24, still short of the
    // threshold of 15.
    int frame = 0;
    while (Z(conveyor, 0) < 14.0f && frame++ < 200) engine.Step(kFrame);
    for (const Ref<LeafParent>& leaf : conveyor.spawnedVines[0]->spawnedLeaves)
        EXPECT_FALSE(StateOf(*leaf->GetLeaf()).volumeEnabled) << "nothing returns before the loop-back";
    while (Z(conveyor, 0) > 0.0f && frame++ < 200) engine.Step(kFrame);
    for (const Ref<LeafParent>& leaf : conveyor.spawnedVines[0]->spawnedLeaves)
        EXPECT_EQ(StateOf(*leaf->GetLeaf()), kAvailable);
}

TEST_F(ConveyorTest, SpeedBoostPlaysTheEffectsAndSpeedsUpUntilItEnds) {
    VineController& conveyor = NewConveyor();
    conveyor.Initialize(level, {NewInitializedVine(5.0f), NewInitializedVine(3.0f)});
    CountdownTimer::OnCountdownEnd.Raise();
    engine.Step(kFrame);

    struct Phase {
        float animSpeed;
        bool effects;
        float step;
    };
    // The second phase follows on the same running conveyor, so it shows that returning to 1.0
    // both stops the effects and brings the plain step back, with no restart in between.
    for (const Phase phase : {Phase{1.5f, true, 0.4f}, Phase{1.0f, false, 0.32f}}) {
        conveyor.OnAnimSpeedModifierListener(phase.animSpeed);
        const float before = Z(conveyor, 1);
        engine.Step(kFrame);
        EXPECT_NEAR(Z(conveyor, 1) - before, phase.step, 1e-5f) << "boost " << phase.animSpeed;
        for (const Ref<Vine>& vine : conveyor.spawnedVines) {
            EXPECT_EQ(vine->boostFX.at(0)->isPlaying(), phase.effects) << "boost " << phase.animSpeed;
            EXPECT_FLOAT_EQ(vine->boostFX.at(0)->simulationSpeed(), phase.animSpeed);
        }
    }
}

// The event has to come from inside the frame, through the referee. Raised between frames, it
// would not show that the step at the end of that same frame is already left out.
TEST_F(ConveyorTest, TargetReachedStopsEveryConveyorInThatFrameForGood) {
    VineController& a = NewConveyor();
    VineController& b = NewConveyor();
    a.Initialize(level, {NewInitializedVine(5.0f)});
    b.Initialize(level, {NewInitializedVine(3.0f)});
    CountdownTimer::OnCountdownEnd.Raise();
    engine.StepFrames(5, kFrame);

    const std::vector<float> frozenA = Zs(a), frozenB = Zs(b);
    reacher->armed = true;
    engine.Step(kFrame);
    EXPECT_EQ(Zs(a), frozenA);
    EXPECT_EQ(Zs(b), frozenB);

    // Later events still reach the conveyor, but nothing starts it again.
    CountdownTimer::OnCountdownEnd.Raise();
    a.OnAnimSpeedModifierListener(1.5f);
    engine.StepFrames(20, kFrame);
    EXPECT_EQ(Zs(a), frozenA);
    EXPECT_EQ(Zs(b), frozenB);
    EXPECT_TRUE(a.spawnedVines[0]->boostFX.at(0)->isPlaying());
    EXPECT_FLOAT_EQ(a.animSpeed, 1.5f);
}

// With no vines the whole length is 0, and the running sequence must get through its frames
// without a vine to read or loop.
TEST_F(ConveyorTest, EmptyVineListMovesNothingAndKeepsRunning) {
    VineController& conveyor = NewConveyor();
    conveyor.Initialize(level, {});
    CountdownTimer::OnCountdownEnd.Raise();
    engine.StepFrames(10, kFrame);

    EXPECT_FLOAT_EQ(conveyor.totalVineLength, 0.0f);
    EXPECT_TRUE(conveyor.spawnedVines.empty());
    EXPECT_EQ(conveyor.runningSequenceCount(), 1u);
}

TEST_F(ConveyorTest, EatFlagPausesTheLoopAndFalseStartsAnotherSequenceBesideARunningOne) {
    VineController& conveyor = NewConveyor();
    conveyor.Initialize(level, {NewInitializedVine(5.0f)});
    CountdownTimer::OnCountdownEnd.Raise();
    engine.Step(kFrame);

    conveyor.EatEventLocalListener(true);
    float z = Z(conveyor, 0);
    // The paused sequence ends during these frames rather than idling, so the count drops to 0 and
    // going on needs a new sequence.
    engine.StepFrames(3, kFrame);
    EXPECT_FLOAT_EQ(Z(conveyor, 0), z) << "paused";
    EXPECT_EQ(conveyor.runningSequenceCount(), 0u);

    // The restarted sequence makes its first step at once, inside the listener.
    conveyor.EatEventLocalListener(false);
    EXPECT_NEAR(Z(conveyor, 0) - z, 0.32f, 1e-5f);
    z = Z(conveyor, 0);
    engine.Step(kFrame);
    EXPECT_NEAR(Z(conveyor, 0) - z, 0.32f, 1e-5f);

    conveyor.EatEventLocalListener(false);
    // Read after the listener, so the step that the new sequence makes at once is not part of the
    // 0.64 measured over the next frame.
    z = Z(conveyor, 0);
    engine.Step(kFrame);
    EXPECT_EQ(conveyor.runningSequenceCount(), 2u);
    EXPECT_NEAR(Z(conveyor, 0) - z, 0.64f, 1e-5f) << "two sequences, two steps a frame";
}

TEST_F(ConveyorTest, ADeactivatedConveyorHearsNoRaceEvent) {
    // The event is static and may have other listeners, so the test compares with the count from
    // before the conveyor instead of with fixed numbers.
    const std::size_t countdownListeners = CountdownTimer::OnCountdownEnd.count();
    VineController& conveyor = NewConveyor();
    conveyor.Initialize(level, {NewInitializedVine(5.0f)});
    EXPECT_EQ(CountdownTimer::OnCountdownEnd.count(), countdownListeners + 1);

    conveyor.sceneObject().SetActive(false);
    CountdownTimer::OnCountdownEnd.Raise();
    GameManager::OnUpdateGameDuration.Raise(0.5f);

    EXPECT_FALSE(conveyor.countdownHasEnded);
    EXPECT_FLOAT_EQ(conveyor.progress, 0.0f);
    EXPECT_EQ(CountdownTimer::OnCountdownEnd.count(), countdownListeners);
}

TEST_F(ConveyorTest, FollowsTheEventsOfItsOwnHamstersEatControllerWhileActive) {
    SceneObject& hamster = engine.scenes().activeScene()->CreateObject("Hamster");
    EatController& eat = hamster.CreateChild("Mouth").AddComponent<EatController>();
    SceneObject& conveyorObject = hamster.CreateChild("Conveyor");
    // The object is inactive while the component is added, so eatController is already set when
    // activation comes and the conveyor can listen to it from then on.
    conveyorObject.SetActive(false);
    VineController& conveyor = conveyorObject.AddComponent<VineController>();
    conveyor.eatController = &eat;
    conveyorObject.SetActive(true);
    conveyor.Initialize(level, {NewInitializedVine(5.0f)});

    eat.OnAnimSpeedModifier.Raise(1.5f);
    EXPECT_FLOAT_EQ(conveyor.animSpeed, 1.5f);
    EXPECT_TRUE(conveyor.spawnedVines[0]->boostFX.at(0)->isPlaying());
    eat.EatEventLocal.Raise(true);
    EXPECT_TRUE(conveyor.isPaused);

    // The conveyor was the only listener to this eat controller, so both counts must fall to zero.
    conveyorObject.SetActive(false);
    EXPECT_EQ(eat.OnAnimSpeedModifier.count(), 0u);
    EXPECT_EQ(eat.EatEventLocal.count(), 0u);
}

TEST_F(ConveyorTest, PerFrameStepAllocatesNothing) {
    VineController& conveyor = NewConveyor();
    conveyor.Initialize(level,
                        {NewInitializedVine(5.0f), NewInitializedVine(3.0f), NewInitializedVine(4.0f)});
    GameManager::OnUpdateGameDuration.Raise(0.25f);
    CountdownTimer::OnCountdownEnd.Raise();
    // Two whole frames run first, so that work done only at the start of the movement falls
    // outside the counted part.
    engine.StepFrames(2, kFrame);
    const float before = Z(conveyor, 0);

    // Only the end-of-frame queue, where the conveyor step runs; far from any loop-back.
    AllocationScope scope;
    for (int i = 0; i < 10; ++i) engine.scheduler().RunEndOfFrame();
    EXPECT_EQ(scope.count(), 0u);
    // A conveyor that had stopped would also allocate nothing; the movement shows that the step
    // really ran.
    EXPECT_GT(Z(conveyor, 0), before);
}

}  // namespace
