/*
 * Steps an engine frame by frame and checks what running tweens write, when they finish and when
 * their callbacks fire. The fixture builds a moved and turned parent with one child; a test starts
 * tweens on that child, advances a known number of frames, then reads back the value, the handle
 * and the callback count. Expected values follow from frame counts at sixty a second, so 30 frames
 * is half of a one-second tween. Callbacks, getters and setters capture locals or fixture fields
 * by reference, so these must stay alive for as long as the engine may still advance the tween.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/AllocationCounter.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/Tween.h"

using namespace munch;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// Degrees between two rotations; atan2 keeps small angles precise where acos of a dot would not.
float AngleBetween(const Quat& a, const Quat& b) {
    // The turn that leads from a to b; it is the identity when the two rotations agree.
    const Quat d = glm::inverse(a) * b;
    const float s = glm::length(Vec3(d.x, d.y, d.z));
    // Taking |w| makes d and -d, which are the same rotation, give the same angle, so the result
    // lies between 0 and 180 degrees. For a quarter turn s and |w| are both about 0.7071, atan2
    // gives 45 degrees and doubling gives 90.
    return glm::degrees(2.0f * std::atan2(s, std::fabs(d.w)));
}

// Heading of a rotation's forward about y, in (-180, 180].
float Yaw(const Quat& q) {
    const Vec3 f = q * kForward;
    // A turn of 350 degrees about y reads as -10 here, so a swing around zero can be bounded with
    // a plain absolute value.
    return glm::degrees(std::atan2(f.x, f.z));
}

// A child under a parent that is moved and turned, so that world and local placement differ.
class TweenTest : public ::testing::Test {
public:
    TweenTest() {
        // The child keeps a local position of zero, so its world position starts at the parent's
        // (10, 0, 0). A tween that mixed up local and world space would therefore miss its target.
        engine.scenes().OpenScene([&](Scene& s) {
            parent = &s.CreateObject("Parent");
            parent->node().SetLocalPosition({10.0f, 0.0f, 0.0f});
            parent->node().SetLocalEulerAngles({0.0f, 90.0f, 0.0f});
            child = &parent->CreateChild("Child");
        });
    }
    Node& node() { return child->node(); }

    Engine engine;
    // Neither pointer owns its object. Both go stale once the objects are destroyed or the scene
    // is replaced, so a test that does either has to reset them before node() is used again.
    SceneObject* parent = nullptr;
    SceneObject* child = nullptr;
    // Properties for the getter/setter tweens.
    float volume = 0.0f;
    Vec2 rect{0.0f};
};

// ---- Every property: timing, end value, callback ----

struct PropertyCase {
    // Also becomes the suffix of the generated test name, so it must be unique in the table and
    // hold only letters, digits or underscores.
    const char* name;
    // Starts a 1 s tween with the default ease.
    std::function<TweenHandle(TweenTest&)> start;
    // How far the property is from the tween's target (units or degrees).
    std::function<float(TweenTest&)> distance;
    // Local values must land exactly; world ones pass through the parent's matrix.
    float tolerance;
};

class TweenPropertyTest : public TweenTest, public ::testing::WithParamInterface<PropertyCase> {};

const Vec3 kTarget{2.0f, 4.0f, 6.0f};
// The same rotation can be written as different Euler triples, so the cases compare quaternions
// through AngleBetween and not these three numbers.
const Vec3 kEulerTarget{30.0f, 200.0f, 10.0f};

// The table is built before a fixture exists, so its entries hold functions that take the fixture
// as an argument. Each start is paired with a distance that reads the same property and measures
// against the same target; change one and the other must follow.
const PropertyCase kPropertyCases[] = {
    {"Move", [](TweenTest& t) { return Tweens::Move(t.child->node(), kTarget, 1.0f); },
     [](TweenTest& t) { return glm::length(t.child->node().position() - kTarget); }, 1e-5f},
    {"LocalMove", [](TweenTest& t) { return Tweens::LocalMove(t.child->node(), kTarget, 1.0f); },
     [](TweenTest& t) { return glm::length(t.child->node().localPosition() - kTarget); }, 0.0f},
    {"LocalMoveZ", [](TweenTest& t) { return Tweens::LocalMoveZ(t.child->node(), -1.15f, 1.0f); },
     [](TweenTest& t) { return std::fabs(t.child->node().localPosition().z - -1.15f); }, 0.0f},
    {"RotateEuler", [](TweenTest& t) { return Tweens::Rotate(t.child->node(), kEulerTarget, 1.0f); },
     [](TweenTest& t) { return AngleBetween(t.child->node().rotation(), EulerToQuat(kEulerTarget)); }, 1e-3f},
    {"LocalRotateEuler",
     [](TweenTest& t) { return Tweens::LocalRotate(t.child->node(), kEulerTarget, 1.0f); },
     [](TweenTest& t) { return AngleBetween(t.child->node().localRotation(), EulerToQuat(kEulerTarget)); },
     1e-3f},
    {"FloatTo",
     [](TweenTest& t) {
         // The getter and setter refer to the fixture through the reference parameter, so they
         // remain valid after this lambda has returned. The child object passed first ties the
         // tween to that object's life.
         return Tweens::FloatTo(
             *t.child, [&t] { return t.volume; }, [&t](float v) { t.volume = v; }, 0.8f, 1.0f);
     },
     [](TweenTest& t) { return std::fabs(t.volume - 0.8f); }, 0.0f},
    {"Vec2To",
     [](TweenTest& t) {
         return Tweens::Vec2To(
             *t.child, [&t] { return t.rect; }, [&t](Vec2 v) { t.rect = v; }, Vec2(120.0f, -40.0f), 1.0f);
     },
     [](TweenTest& t) { return glm::length(t.rect - Vec2(120.0f, -40.0f)); }, 0.0f},
};

TEST_P(TweenPropertyTest, OneSecondAtSixtyFpsLandsOnTheSixtiethFrameAndCallsBackOnce) {
    const PropertyCase& c = GetParam();
    int calls = 0;
    TweenHandle h = c.start(*this).OnComplete([&] { ++calls; });

    engine.StepFrames(59);
    // The default ease slows down towards the end, so the gap is small: 1 - (59/60)² leaves about
    // 0.000278 of the way. FloatTo, the shortest distance in the table, is then still 0.8 x
    // 0.000278 = 0.00022 away, just above this limit.
    EXPECT_GT(c.distance(*this), 1e-4f) << "reached before the last frame";
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(h.isActive());

    engine.Step(kFrame);
    // A tolerance of 0 demands the exact target, which means the last write has to be the end
    // value itself and not a result of interpolation with rounding in it.
    EXPECT_LE(c.distance(*this), c.tolerance);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(h.isActive());

    // Half a second more shows that a finished tween is dropped from the active count and does not
    // report a second time.
    engine.StepFrames(30);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(engine.tweens().activeCount(), 0u);
}

std::string CaseName(const ::testing::TestParamInfo<PropertyCase>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Tween, TweenPropertyTest, ::testing::ValuesIn(kPropertyCases), CaseName);

// ---- Eases ----

TEST(TweenEase, ValuesAtSamplePoints) {
    struct Row {
        Ease ease;
        float t;
        float expected;
    };
    // Worked out by hand from the textbook curves.
    const Row rows[] = {
        {Ease::Linear, 0.25f, 0.25f},         {Ease::InQuad, 0.25f, 0.0625f},
        {Ease::OutQuad, 0.25f, 0.4375f},      {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},     {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, 0.25f, 0.015625f},    {Ease::OutCubic, 0.25f, 0.578125f},
        {Ease::InOutCubic, 0.25f, 0.0625f},   {Ease::InOutCubic, 0.75f, 0.9375f},
        {Ease::InSine, 0.25f, 0.0761205f},    {Ease::OutSine, 0.25f, 0.3826834f},
        {Ease::InOutSine, 0.25f, 0.1464466f}, {Ease::InOutSine, 0.5f, 0.5f},
        {Ease::InBack, 0.25f, -0.0641366f},   {Ease::OutBack, 0.25f, 0.8174097f},
        {Ease::OutBack, 0.5f, 1.0876975f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("ease " + std::to_string(static_cast<int>(r.ease)) + " at " + std::to_string(r.t));
        // Two rows worked through: OutQuad at 0.25 is 1 - 0.75² = 0.4375, and InSine at 0.25 is 1
        // - cos(22.5 degrees) = 0.0761205. The Back curves leave the 0 to 1 range on purpose,
        // below 0 on the way in and above 1 on the way out.
        EXPECT_NEAR(EaseValue(r.ease, r.t), r.expected, 1e-5f);
    }
    // Walks the enum by number, which relies on the eases being numbered from 0 without gaps and
    // on OutBack being the last. An ease added after OutBack is not reached until this bound is
    // moved.
    for (int e = 0; e <= static_cast<int>(Ease::OutBack); ++e) {
        SCOPED_TRACE("ease " + std::to_string(e));
        EXPECT_NEAR(EaseValue(static_cast<Ease>(e), 0.0f), 0.0f, 1e-6f);
        EXPECT_NEAR(EaseValue(static_cast<Ease>(e), 1.0f), 1.0f, 1e-6f);
    }
}

TEST_F(TweenTest, DefaultEaseIsOutQuadAndSetEaseReplacesIt) {
    float eased = 0.0f;
    Tweens::LocalMove(node(), {1.0f, 0.0f, 0.0f}, 1.0f);
    // The getter returns a constant and the setter writes elsewhere, so eased shows the raw
    // progress of the curve from 0 to 1.
    Tweens::FloatTo(
        *child, [] { return 0.0f; }, [&](float v) { eased = v; }, 1.0f, 1.0f)
        .SetEase(Ease::InQuad);
    engine.StepFrames(30);
    // Half way through, OutQuad gives 1 - 0.5² = 0.75 while InQuad gives 0.5² = 0.25, so the two
    // eases cannot be mistaken for each other.
    EXPECT_NEAR(node().localPosition().x, 0.75f, 1e-5f);
    EXPECT_NEAR(eased, 0.25f, 1e-5f);
}

// ---- Property details ----

TEST_F(TweenTest, LocalMoveZLeavesXAndYToOthers) {
    node().SetLocalPosition({0.3f, 0.4f, 0.0f});
    Tweens::LocalMoveZ(node(), -1.0f, 1.0f).SetEase(Ease::Linear);
    engine.StepFrames(30);
    // Compared exactly: x and y have to be the very values set above, not values that went through
    // the tween's arithmetic.
    EXPECT_EQ(node().localPosition().x, 0.3f);
    EXPECT_EQ(node().localPosition().y, 0.4f);
    EXPECT_NEAR(node().localPosition().z, -0.5f, 1e-5f);

    // Someone else moves x and y mid-way; the tween must not put them back.
    node().SetLocalPosition({5.0f, 6.0f, node().localPosition().z});
    engine.StepFrames(30);
    EXPECT_EQ(node().localPosition(), Vec3(5.0f, 6.0f, -1.0f));
}

TEST_F(TweenTest, RotationTurnsTheShortWayRound) {
    struct Case {
        const char* name;
        bool world;  // which rotation is set, tweened and read
        Quat target;
    };
    const Quat to10 = EulerToQuat({0.0f, 10.0f, 0.0f});
    const Case cases[] = {
        {"local", false, to10},
        // q and -q are the same rotation; the turn must not depend on which sign the caller passes.
        {"local, negated quaternion", false, -to10},
        // Under the parent's 90 degree turn: world 350 to world 10 is local 260 to local 280.
        {"world", true, to10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Quat from350 = EulerToQuat({0.0f, 350.0f, 0.0f});
        // The lambda refers to the current case, so it must not be used beyond this pass of the
        // loop.
        auto read = [&] { return c.world ? node().rotation() : node().localRotation(); };
        if (c.world) {
            node().SetRotation(from350);
            Tweens::Rotate(node(), c.target, 1.0f).SetEase(Ease::Linear);
        } else {
            node().SetLocalRotation(from350);
            Tweens::LocalRotate(node(), c.target, 1.0f).SetEase(Ease::Linear);
        }
        // The end rotation is the same whichever way the turn goes, so only the headings in
        // between tell them apart. The short way runs from -10 through 0 to 10 and never exceeds
        // 10; the long way would pass near 180.
        float widest = 0.0f;
        for (int frame = 1; frame <= 60; ++frame) {
            engine.Step(kFrame);
            widest = std::max(widest, std::fabs(Yaw(read())));
            if (frame == 30) {
                // With a linear ease the middle of the 20 degree turn from 350 to 10 is heading 0.
                EXPECT_NEAR(Yaw(read()), 0.0f, 1e-3f);
            }
        }
        EXPECT_LE(widest, 10.0f + 1e-3f) << "swung round the long way";
        EXPECT_NEAR(Yaw(read()), 10.0f, 1e-3f);
    }
}

// ---- Running side by side ----

TEST_F(TweenTest, TwoTweensOnOnePropertyBothRunAndTheLaterWritesLast) {
    std::vector<std::string> done;
    Tweens::LocalMove(node(), {1.0f, 0.0f, 0.0f}, 1.0f).SetEase(Ease::Linear).OnComplete([&] {
        done.push_back("long");
    });
    Tweens::LocalMove(node(), {-1.0f, 0.0f, 0.0f}, 0.5f).SetEase(Ease::Linear).OnComplete([&] {
        done.push_back("short");
    });

    engine.StepFrames(15);
    // The short tween is half done and writes -0.5. The long one, made earlier, writes 0.25 in the
    // same frame and is overwritten.
    EXPECT_NEAR(node().localPosition().x, -0.5f, 1e-5f);
    engine.StepFrames(15);
    EXPECT_EQ(node().localPosition().x, -1.0f);
    EXPECT_EQ(done, std::vector<std::string>{"short"});

    // The long tween kept its own start (0), not the value the short one left behind.
    engine.StepFrames(15);
    // From frame 31 the long tween writes alone; 45 of 60 frames from 0 to 1 is 0.75. Starting
    // again from the -1 left behind would give a different value.
    EXPECT_NEAR(node().localPosition().x, 0.75f, 1e-5f);
    engine.StepFrames(15);
    EXPECT_EQ(node().localPosition().x, 1.0f);
    EXPECT_EQ(done, (std::vector<std::string>{"short", "long"}));
}

// ---- Targets that go away ----

TEST_F(TweenTest, TweenOfADestroyedTargetDiesSilently) {
    struct Case {
        const char* name;
        std::function<void(TweenTest&)> removeTarget;
    };
    const Case cases[] = {
        {"destroyed", [](TweenTest& t) { Destroy(*t.child); }},
        {"parent destroyed", [](TweenTest& t) { Destroy(*t.parent); }},
        // Frees the objects at once, in the middle of a frame's work rather than at its end.
        {"scene replaced", [](TweenTest& t) { t.engine.scenes().OpenScene([](Scene&) {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first pass uses the objects from the fixture's constructor. Later passes find child
        // null, because the previous one removed its target, and build a new pair.
        if (!child)
            engine.scenes().OpenScene([&](Scene& s) {
                parent = &s.CreateObject("Parent");
                child = &parent->CreateChild("Child");
            });
        int calls = 0;
        int writes = 0;
        TweenHandle moving = Tweens::LocalMove(node(), {1.0f, 0.0f, 0.0f}, 1.0f).OnComplete([&] { ++calls; });
        TweenHandle owned = Tweens::FloatTo(
                                *child, [] { return 0.0f; }, [&](float) { ++writes; }, 1.0f, 1.0f)
                                .OnComplete([&] { ++calls; });
        engine.StepFrames(30);
        c.removeTarget(*this);
        // Cleared before the objects are freed, so nothing below can reach them through the
        // fixture; the null also tells the next pass to rebuild.
        child = parent = nullptr;
        engine.Step(kFrame);  // deferred destruction happens at the end of this frame
        // Sampled after the step, since a target whose destruction waits for the end of the frame
        // may still be written to during it.
        const int writesBefore = writes;
        engine.StepFrames(60);
        EXPECT_EQ(writes, writesBefore);
        EXPECT_EQ(calls, 0);
        EXPECT_FALSE(moving.isActive());
        EXPECT_FALSE(owned.isActive());
        EXPECT_EQ(engine.tweens().activeCount(), 0u);
    }
}

// ---- Tweens started and stopped while tweens advance ----

TEST_F(TweenTest, TweenStartedInACompletionCallbackBeginsNextFrame) {
    int64_t firstDone = -1;
    int64_t instantDone = -1;
    float follower = 0.0f;
    TweenHandle followerHandle;
    Tweens::LocalMove(node(), {1.0f, 0.0f, 0.0f}, 0.5f).OnComplete([&] {
        firstDone = Time::frameCount();
        // Started while the tweens are being advanced, so with zero duration it could finish on
        // the spot. It has to wait for the next frame instead, which keeps a chain of instant
        // tweens from running through in a single frame.
        Tweens::LocalMoveZ(node(), 1.0f, 0.0f).OnComplete([&] { instantDone = Time::frameCount(); });
        followerHandle = Tweens::FloatTo(
                             *child, [&] { return follower; }, [&](float v) { follower = v; }, 1.0f, 1.0f)
                             .SetEase(Ease::Linear);
    });
    engine.StepFrames(30);
    EXPECT_EQ(firstDone, 30);
    EXPECT_EQ(instantDone, -1);
    EXPECT_EQ(follower, 0.0f);
    EXPECT_TRUE(followerHandle.isActive());

    engine.Step(kFrame);
    EXPECT_EQ(instantDone, 31);
    EXPECT_NEAR(follower, 1.0f / 60.0f, 1e-6f) << "the follower should have had exactly one frame";
}

TEST_F(TweenTest, ZeroOrNegativeDurationCompletesAtTheNextAdvance) {
    for (float duration : {0.0f, -1.0f}) {
        SCOPED_TRACE(duration);
        node().SetLocalPosition(Vec3(0.0f));
        int calls = 0;
        Tweens::LocalMove(node(), kTarget, duration).OnComplete([&] { ++calls; });
        // Making a tween writes nothing, even when there is no time to wait; the value changes
        // with the next step.
        EXPECT_EQ(node().localPosition(), Vec3(0.0f)) << "nothing is written before the first advance";
        engine.Step(kFrame);
        EXPECT_EQ(node().localPosition(), kTarget);
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(TweenTest, DelayHoldsTheTweenBackWithoutWriting) {
    struct Case {
        float duration;
        int64_t doneFrame;  // counted from the frame after the tween was made
        float zAtFrame60;
    };
    // The half-second delay takes 30 frames. The one-second tween then runs from frame 30 to 90
    // and is half way, at 0.5, on frame 60; the instant one finishes on frame 30 and already
    // stands at 1.
    for (const Case& c : {Case{1.0f, 90, 0.5f}, Case{0.0f, 30, 1.0f}}) {
        SCOPED_TRACE(c.duration);
        node().SetLocalPosition(Vec3(0.0f));
        int64_t doneAt = -1;
        // The frame count runs on from one pass to the next, so completion is measured relative to
        // this point.
        const int64_t startFrame = Time::frameCount();
        Tweens::LocalMoveZ(node(), 1.0f, c.duration).SetEase(Ease::Linear).SetDelay(0.5f).OnComplete([&] {
            doneAt = Time::frameCount() - startFrame;
        });
        engine.StepFrames(10);
        // A marker that would show up in two ways: a write during the delay would replace the 7,
        // and a tween starting from 7 would be at 4 on frame 60 instead of 0.5.
        node().SetLocalPosition({0.0f, 0.0f, 7.0f});
        engine.StepFrames(19);  // frame 29, just short of the delay
        EXPECT_EQ(node().localPosition().z, 7.0f) << "written during the delay";
        engine.StepFrames(31);
        // Moving from the value it had when made, not from the one it found when the delay ran out.
        EXPECT_NEAR(node().localPosition().z, c.zAtFrame60, 1e-5f);
        engine.StepFrames(40);
        EXPECT_EQ(doneAt, c.doneFrame);
        EXPECT_EQ(node().localPosition().z, 1.0f);
    }
}

TEST_F(TweenTest, KillStopsWhereItIsWithoutCallback) {
    int calls = 0;
    TweenHandle h = Tweens::LocalMove(node(), {1.0f, 0.0f, 0.0f}, 1.0f).OnComplete([&] { ++calls; });
    engine.StepFrames(30);
    const Vec3 stoppedAt = node().localPosition();
    h.Kill();
    EXPECT_FALSE(h.isActive());
    engine.StepFrames(60);
    EXPECT_EQ(node().localPosition(), stoppedAt);
    EXPECT_EQ(calls, 0);
}

TEST_F(TweenTest, KillingFromACallbackStopsATweenLaterInTheSameFrame) {
    std::vector<std::string> done;
    // Declared ahead of both tweens because the callback of the first needs both handles. The
    // callbacks are attached only once the two tweens exist.
    TweenHandle later;
    TweenHandle first = Tweens::LocalMoveZ(node(), 1.0f, 1.0f);
    later = Tweens::FloatTo(
        *child, [&] { return volume; }, [&](float v) { volume = v; }, 1.0f, 1.0f);
    // Both tweens end on frame 60 and the first made is advanced first, so this runs before the
    // second has had its turn in that frame.
    first.OnComplete([&] {
        done.push_back("first");
        first.Kill();  // itself, already finished: harmless
        later.Kill();
    });
    later.OnComplete([&] { done.push_back("later"); });
    engine.StepFrames(61);
    EXPECT_EQ(done, std::vector<std::string>{"first"});
    EXPECT_LT(volume, 1.0f) << "the killed tween still wrote its end value";
}

TEST_F(TweenTest, ClearDropsEverythingWithoutCallbacksEvenFromACallback) {
    int calls = 0;
    TweenHandle a = Tweens::LocalMove(node(), kTarget, 0.5f).OnComplete([&] {
        ++calls;
        Tweens::LocalMoveZ(node(), 3.0f, 0.1f).OnComplete([&] { ++calls; });
        // Clears while the tweens are being advanced. This drops b and also the tween started one
        // line earlier, so calls stays at 1.
        engine.tweens().Clear();
    });
    TweenHandle b = Tweens::FloatTo(
                        *child, [] { return 0.0f; }, [](float) {}, 1.0f, 1.0f)
                        .OnComplete([&] { ++calls; });
    engine.StepFrames(30);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(b.isActive());
    EXPECT_EQ(engine.tweens().activeCount(), 0u);
    engine.StepFrames(60);
    EXPECT_EQ(calls, 1);
    // The end value was written before the callback ran, so clearing does not undo it. The z of 6
    // also shows that the dropped tween towards 3 never wrote.
    EXPECT_EQ(node().localPosition(), kTarget);

    Tweens::LocalMove(node(), Vec3(0.0f), 1.0f).OnComplete([&] { ++calls; });
    engine.tweens().Clear();
    engine.StepFrames(60);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node().localPosition(), kTarget);
}

// ---- Time ----

TEST_F(TweenTest, RunsOnScaledGameTime) {
    int64_t doneAt = -1;
    Time::SetTimeScale(0.5f);
    Tweens::LocalMoveZ(node(), 1.0f, 1.0f).OnComplete([&] { doneAt = Time::frameCount(); });
    // At half speed each frame brings 1/120 s of game time, so the one-second tween needs 120
    // frames and is one short here.
    engine.StepFrames(119);
    EXPECT_EQ(doneAt, -1);
    engine.Step(kFrame);
    EXPECT_EQ(doneAt, 120);

    Time::SetTimeScale(0.0f);
    Tweens::LocalMoveZ(node(), 2.0f, 1.0f);
    engine.StepFrames(120);
    EXPECT_EQ(node().localPosition().z, 1.0f) << "a paused game moved a tween";
}

// ---- Cost and safety ----

TEST_F(TweenTest, AdvancingRunningTweensDoesNotAllocate) {
    // The ten-second durations keep all sixteen tweens running through the 61 advances below, so
    // neither completion nor removal is part of the measurement.
    for (int i = 0; i < 4; ++i) {
        Tweens::Move(node(), kTarget, 10.0f);
        Tweens::LocalMoveZ(node(), 1.0f, 10.0f).OnComplete([] {});
        Tweens::Rotate(node(), kEulerTarget, 10.0f).SetEase(Ease::OutBack);
        Tweens::Vec2To(
            *child, [&] { return rect; }, [&](Vec2 v) { rect = v; }, Vec2(1.0f), 10.0f);
    }
    // One advance before counting starts keeps whatever a tween sets up on its first advance out
    // of the result. Advance is called directly so that the rest of the engine's frame is not
    // measured.
    engine.tweens().Advance(1.0f / 60.0f);
    test::AllocationScope scope;
    for (int i = 0; i < 60; ++i) engine.tweens().Advance(1.0f / 60.0f);
    EXPECT_EQ(scope.count(), 0u);
}

TEST(TweenHandleTest, StaleHandlesAreHarmless) {
    TweenHandle none;
    EXPECT_FALSE(none.isActive());
    none.Kill();
    // Each setter has to return a handle even when there is no tween behind it, or the chain could
    // not go on.
    none.SetEase(Ease::Linear).SetDelay(1.0f).OnComplete([] {});

    // Declared outside the block so that the engine, and the tween with it, is gone while the
    // handle still exists.
    TweenHandle outlived;
    {
        Engine engine;
        SceneObject* o = nullptr;
        engine.scenes().OpenScene([&](Scene& s) { o = &s.CreateObject("O"); });
        outlived = Tweens::LocalMoveZ(o->node(), 1.0f, 1.0f);
        EXPECT_TRUE(outlived.isActive());
    }
    EXPECT_FALSE(outlived.isActive());
    outlived.Kill();
    outlived.SetEase(Ease::Linear).OnComplete([] {});
}

}  // namespace
