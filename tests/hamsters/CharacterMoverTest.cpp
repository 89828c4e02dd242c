/*
 * Steps a CharacterMover through a real Engine in fixed frames and checks how far it travels along
 * the world's z axis. BuildMover opens a scene with one mover at a known start; the tests then
 * change its speed, raise the race's ending events and compare positions before and after.
 * Movement begins only with Initialize, which makes its first step inside the call, so expected
 * distances either start from a position read later or count that step too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "hamsters/Character.h"
#include "hamsters/CharacterMover.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "race/FinishLine.h"
#include "race/ScoreManager.h"

using namespace munch;

namespace {

// At the default speed of 3, one frame covers 3 * 0.02 = 0.06 units, the unit of the distances
// expected below.
constexpr double kFrame = 0.02;
constexpr float kTol = 1e-5f;
const Vec3 kStart(1.0f, 2.0f, 0.0f);

// The component lives in the engine's scene, so the engine must outlive the reference. OpenScene
// has to run the callback before it returns, or mover would still be null at the end.
CharacterMover& BuildMover(Engine& engine) {
    CharacterMover* mover = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        SceneObject& object = s.CreateObject("Runner");
        object.node().SetPosition(kStart);
        mover = &object.AddComponent<CharacterMover>();
    });
    return *mover;
}

float Z(const CharacterMover& m) {
    return m.node().position().z;
}

TEST(CharacterMoverTest, EachFrameMovesTowardsMinusZAtTheCurrentSpeed) {
    Engine engine;
    CharacterMover& mover = BuildMover(engine);
    engine.Step(kFrame);
    EXPECT_EQ(mover.node().position(), kStart) << "idle until initialised";

    mover.Initialize(3.0f);
    EXPECT_NEAR(Z(mover), -0.06f, kTol) << "the first step belongs to the call";

    struct Row {
        const char* what;
        std::function<void()> action;
        float dz;
    };
    // The rows build on each other: the first has an empty action because Initialize already ran,
    // the second doubles the speed to 6 (6 * 0.02 = 0.12), and the third only proves a reset
    // because the second ran before it.
    const Row rows[] = {
        {"Initialize(3)", [] {}, -0.06f},
        {"ModifySpeed(2)", [&] { mover.ModifySpeed(2.0f); }, -0.12f},
        {"SetDefaultSpeed()", [&] { mover.SetDefaultSpeed(); }, -0.06f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.action();
        const float before = Z(mover);
        engine.Step(kFrame);
        EXPECT_NEAR(Z(mover) - before, row.dz, kTol);
        EXPECT_EQ(mover.node().position().x, kStart.x);
        EXPECT_EQ(mover.node().position().y, kStart.y);
    }
}

// Under a parent that is moved, turned and scaled, the runner still heads down the world's -Z at its
// speed in world units: what the player sees is the world, not the parent's own axes.
TEST(CharacterMoverTest, AParentedRunnerMovesAlongTheWorldsMinusZ) {
    Engine engine;
    CharacterMover* mover = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        SceneObject& parent = s.CreateObject("Track");
        parent.node().SetPosition({5.0f, 1.0f, 3.0f});
        parent.node().SetLocalEulerAngles({0.0f, 90.0f, 0.0f});
        // A step taken in the parent's space would come out along the world's x axis, from the 90
        // degree turn, and twice as long, from this scale.
        parent.node().SetLocalScale(Vec3(2.0f));
        SceneObject& runner = parent.CreateChild("Runner");
        runner.node().SetLocalPosition({1.0f, 0.5f, 0.0f});
        mover = &runner.AddComponent<CharacterMover>();
    });
    engine.Step(kFrame);
    const Vec3 start = mover->node().position();
    mover->Initialize(3.0f);
    engine.StepFrames(4, kFrame);
    const Vec3 moved = mover->node().position() - start;
    EXPECT_NEAR(moved.x, 0.0f, kTol);
    EXPECT_NEAR(moved.y, 0.0f, kTol);
    EXPECT_NEAR(moved.z, -5 * 0.06f, kTol) << "the call's step and four frames' steps";
}

TEST(CharacterMoverTest, ModifySpeedBeforeInitializeOnlyScalesTheDefault) {
    Engine engine;
    CharacterMover& mover = BuildMover(engine);
    mover.ModifySpeed(2.0f);
    EXPECT_FLOAT_EQ(mover.currentSpeed, 6.0f);
    engine.StepFrames(5, kFrame);
    EXPECT_EQ(mover.node().position(), kStart);
}

TEST(CharacterMoverTest, InitializingTwiceMovesTwicePerFrame) {
    Engine engine;
    CharacterMover& mover = BuildMover(engine);
    mover.Initialize(3.0f);
    // This call starts a sequence of its own and leaves the earlier one running, so a frame moves
    // 2 * 0.06.
    mover.Initialize(3.0f);
    const float before = Z(mover);
    engine.Step(kFrame);
    EXPECT_NEAR(Z(mover) - before, -0.12f, kTol);
}

TEST(CharacterMoverTest, FinishOrRaceEndStopsItUntilTheNextInitialize) {
    struct Row {
        const char* what;
        std::function<void()> raise;
    };
    const Row rows[] = {
        {"finish line", [] { FinishLine::OnFinishEvent.Raise(); }},
        {"race end", [] { ScoreManager::OnGameEndEvent.Raise(std::vector<Character*>{}); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Engine engine;
        CharacterMover& mover = BuildMover(engine);
        mover.Initialize(3.0f);
        // Two running sequences, so that an event which ended just one of them would show up as
        // further movement.
        mover.Initialize(3.0f);
        engine.Step(kFrame);
        row.raise();
        const float stoppedAt = Z(mover);
        // Stopping ends the sequences and leaves the speed alone; speed changes while stopped must
        // not restart the movement either.
        EXPECT_FLOAT_EQ(mover.currentSpeed, 3.0f);

        mover.ModifySpeed(2.0f);
        engine.StepFrames(3, kFrame);
        mover.SetDefaultSpeed();
        engine.StepFrames(3, kFrame);
        EXPECT_EQ(Z(mover), stoppedAt);

        mover.Initialize(3.0f);
        engine.Step(kFrame);
        EXPECT_NEAR(Z(mover) - stoppedAt, -0.12f, kTol) << "one sequence again: its first step and one frame";
    }
}

TEST(CharacterMoverTest, DeactivationLeavesNeitherList) {
    Engine engine;
    // The events are static and shared by the whole process, so only the difference from this
    // baseline is meaningful.
    const std::size_t finishBase = FinishLine::OnFinishEvent.count();
    const std::size_t endBase = ScoreManager::OnGameEndEvent.count();
    CharacterMover& mover = BuildMover(engine);
    EXPECT_EQ(FinishLine::OnFinishEvent.count(), finishBase + 1);
    EXPECT_EQ(ScoreManager::OnGameEndEvent.count(), endBase + 1);
    mover.sceneObject().SetActive(false);
    EXPECT_EQ(FinishLine::OnFinishEvent.count(), finishBase);
    EXPECT_EQ(ScoreManager::OnGameEndEvent.count(), endBase);
}

}  // namespace
