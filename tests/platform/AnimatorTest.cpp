// Animator: events once per pass at any step and speed, loops, exit transitions with the time left
// over, trigger bookkeeping, any-state transitions, handlers that deactivate or destroy, clones, pose
// channels, authoring checks and the allocation-free steady state.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AllocationCounter.h"
#include "platform/Animator.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"

namespace munch {
namespace {

using Log = std::vector<std::string>;

// Writes every animation event it hears as "tag:operation" (or just the operation without a tag).
class EventRecorder : public Component {
    MUNCH_COMPONENT(EventRecorder)

public:
    EventRecorder() = default;
    EventRecorder(std::string t, Log* l) : tag(std::move(t)), log(l) {}

    bool OnAnimationEvent(std::string_view operation) override {
        if (log) log->push_back(tag.empty() ? std::string(operation) : tag + ":" + std::string(operation));
        if (hook) hook(operation);
        return handles;
    }

    std::string tag;
    Log* log = nullptr;
    bool handles = true;
    std::function<void(std::string_view)> hook;  // runs after logging
};

// Counts events without allocating, for the allocation check.
class EventCounter : public Component {
    MUNCH_COMPONENT(EventCounter)

public:
    bool OnAnimationEvent(std::string_view) override {
        ++count;
        return true;
    }
    int count = 0;
};

// Replaces the whole scene from inside an event, destroying every animator mid-advance.
class SceneReplacer : public Component {
    MUNCH_COMPONENT(SceneReplacer)

public:
    bool OnAnimationEvent(std::string_view operation) override {
        if (operation == "StartEating") Engine::Get().scenes().OpenScene({});
        return true;
    }
};

// Idle loops with a blink; the two bites start and end eating and return to Idle by themselves;
// Lose (also the stun pose) loops until Recover; Lose and Win are reachable from every state.
std::shared_ptr<const AnimatorController> HamsterMachine() {
    auto idle = std::make_shared<AnimationClip>("Idle", 1.0f, true);
    idle->AddEvent(0.1f, "Blink");
    auto bite = [](const char* name, float lean) {
        auto clip = std::make_shared<AnimationClip>(name, 0.6f);
        clip->AddEvent(0.2f, "StartEating").AddEvent(0.5f, "DoneEating");
        clip->AddChannel("lean", {{0.0f, 0.0f}, {0.3f, lean}, {0.6f, 0.0f}});
        return clip;
    };
    auto win = std::make_shared<AnimationClip>("Win", 1.0f);
    win->AddEvent(0.0f, "Cheer");
    auto c = std::make_shared<AnimatorController>();
    c->AddState("Idle", idle)
        .AddState("EatL", bite("EatL", -1.0f))
        .AddState("EatR", bite("EatR", 1.0f))
        .AddState("Lose", std::make_shared<AnimationClip>("Lose", 0.5f, true))
        .AddState("Win", win)
        .AddTransition("Idle", "EatL", "EatL")
        .AddTransition("Idle", "EatR", "EatR")
        .SetExitTransition("EatL", "Idle")
        .SetExitTransition("EatR", "Idle")
        .AddTransition("Lose", "Recover", "Idle")
        .AddAnyStateTransition("Lose", "Lose")
        .AddTransition(AnimatorController::kAnyState, "Win", "Win");
    return c;
}

Log Repeat(const Log& pattern, int times) {
    Log out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), pattern.begin(), pattern.end());
    return out;
}

class AnimTest : public ::testing::Test {
protected:
    void SetUp() override { engine.scenes().OpenScene({}); }

    Animator& Spawn(std::shared_ptr<const AnimatorController> controller, const std::string& tag = "") {
        SceneObject& o = engine.scenes().activeScene()->CreateObject("Hamster");
        o.AddComponent<EventRecorder>(tag, &log);
        return o.AddComponent<Animator>(std::move(controller));
    }
    // Direct advances: the frame loop would clip long frames, and these tests want them whole.
    void Advance(double seconds, double dt) {
        const long steps = std::lround(seconds / dt);
        for (long i = 0; i < steps; ++i) engine.animation().Advance(static_cast<float>(dt));
    }
    void Advance(double seconds) { engine.animation().Advance(static_cast<float>(seconds)); }

    Engine engine;
    Log log;
};

TEST_F(AnimTest, LoopEventsFireOncePerPassWhateverTheStepOrSpeed) {
    // Events at the very start and the very end of the clip are where once-per-pass breaks first.
    auto spin = std::make_shared<AnimationClip>("Spin", 0.5f, true);
    spin->AddEvent(0.0f, "A").AddEvent(0.2f, "B").AddEvent(0.5f, "C");
    auto machine = std::make_shared<AnimatorController>();
    machine->AddState("Spin", spin);

    struct Case {
        float speed;
        double dt;
    };
    const Case cases[] = {{0.5f, 1.0 / 60}, {1.0f, 1.0 / 60}, {3.0f, 1.0 / 60}, {1.0f, 0.1},
                          {1.0f, 0.23},     {1.0f, 2.3},      {3.0f, 2.3 / 3},  {0.5f, 4.6}};
    for (const Case& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed) + " dt " + std::to_string(c.dt));
        engine.scenes().OpenScene({});
        log.clear();
        Animator& a = Spawn(machine);
        a.SetSpeed(c.speed);
        // 2.3 s of clip time: four whole passes and 0.3 s into a fifth.
        Advance(2.3 / c.speed, c.dt);
        Log expected = Repeat({"A", "B", "C"}, 4);
        expected.insert(expected.end(), {"A", "B"});
        EXPECT_EQ(log, expected);
        EXPECT_NEAR(a.stateTime(), 0.3, 1e-3);
    }
}

TEST_F(AnimTest, ClipEndTakesTheExitTransitionWithTheTimeLeftOver) {
    // Rest plays at twice the speed, so the left-over time must be rescaled, not copied.
    auto bite = std::make_shared<AnimationClip>("Bite", 0.6f);
    bite->AddEvent(0.2f, "Start").AddEvent(0.5f, "Done").AddEvent(0.6f, "End");
    auto rest = std::make_shared<AnimationClip>("Rest", 1.0f, true);
    rest->AddEvent(0.1f, "Blink");
    auto machine = std::make_shared<AnimatorController>();
    machine->AddState("Bite", bite).AddState("Rest", rest, 2.0f).SetExitTransition("Bite", "Rest");

    struct Case {
        double seconds, dt;
        int blinks;
        double restTime;
    };
    const Case cases[] = {
        {0.6, 0.6, 0, 0.0},       // ends exactly: Rest entered, nothing of it played yet
        {0.62, 0.62, 0, 0.04},    // into Rest, short of its blink
        {0.7, 0.7, 1, 0.2},       // the remainder reaches the blink
        {1.0, 1.0 / 60, 1, 0.8},  // the same in frames
        {10.0, 10.0, 19, 0.8},    // 18.8 s of Rest clip in one go: a blink per wrap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("seconds " + std::to_string(c.seconds) + " dt " + std::to_string(c.dt));
        engine.scenes().OpenScene({});
        log.clear();
        Animator& a = Spawn(machine);
        Advance(c.seconds, c.dt);
        Log expected{"Start", "Done", "End"};
        const Log blinks = Repeat({"Blink"}, c.blinks);
        expected.insert(expected.end(), blinks.begin(), blinks.end());
        EXPECT_EQ(log, expected);
        EXPECT_TRUE(a.IsInState("Rest"));
        EXPECT_NEAR(a.stateTime(), c.restTime, 1e-3);
    }
}

TEST_F(AnimTest, ClipWithoutExitHoldsItsEndAndFiresNothingMore) {
    Animator& a = Spawn(HamsterMachine());
    a.SetTrigger("Win");
    Advance(0.5);
    Advance(3.0, 1.0 / 60);
    EXPECT_EQ(log, Log{"Cheer"});
    EXPECT_TRUE(a.IsInState("Win"));
    EXPECT_FLOAT_EQ(a.normalizedTime(), 1.0f);
}

TEST_F(AnimTest, TriggerWaitsForATransitionThatUsesItAndIsConsumedByIt) {
    Animator& a = Spawn(HamsterMachine());
    ASSERT_TRUE(a.IsInState("Idle"));

    a.SetTrigger("Lose");
    Advance(0.01);
    EXPECT_TRUE(a.IsInState("Lose"));
    EXPECT_FALSE(a.IsTriggerPending("Lose"));

    // Nothing leaves Lose on EatL: it waits.
    a.SetTrigger("EatL");
    Advance(1.0, 0.1);
    EXPECT_TRUE(a.IsInState("Lose"));
    EXPECT_TRUE(a.IsTriggerPending("EatL"));

    // One transition per advance: Recover first, the waiting EatL on the next one.
    a.SetTrigger("Recover");
    Advance(0.01);
    EXPECT_TRUE(a.IsInState("Idle"));
    EXPECT_FALSE(a.IsTriggerPending("Recover"));
    EXPECT_TRUE(a.IsTriggerPending("EatL"));
    Advance(0.01);
    EXPECT_TRUE(a.IsInState("EatL"));
    EXPECT_FALSE(a.IsTriggerPending("EatL"));

    // A reset trigger is gone for good; an unknown one never was.
    a.SetTrigger("EatR");
    a.ResetTrigger("EatR");
    a.SetTrigger("Jump");
    Advance(1.0, 0.1);
    EXPECT_TRUE(a.IsInState("Idle"));
    EXPECT_FALSE(a.IsTriggerPending("EatR"));
    EXPECT_FALSE(a.IsTriggerPending("Jump"));

    // The current state's own transitions come before the any-state ones.
    a.SetTrigger("Lose");
    a.SetTrigger("EatR");
    Advance(0.01);
    EXPECT_TRUE(a.IsInState("EatR"));
    EXPECT_TRUE(a.IsTriggerPending("Lose"));
    Advance(0.01);
    EXPECT_TRUE(a.IsInState("Lose"));
}

TEST_F(AnimTest, AnyStateTransitionLeavesEveryStateAndAbandonsTheOldClip) {
    struct Case {
        const char* trigger;  // sets the state up; empty stays in Idle
        double into;          // seconds played in that state before Win
        Log before;
    };
    const Case cases[] = {
        {"", 0.05, {}},
        {"EatL", 0.1, {}},
        {"EatL", 0.3, {"StartEating"}},  // mid-bite: its DoneEating must never come
        {"Lose", 0.7, {}},
        {"Win", 0.2, {"Cheer"}},  // re-entering the same state starts it over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.trigger) + " " + std::to_string(c.into));
        engine.scenes().OpenScene({});
        log.clear();
        Animator& a = Spawn(HamsterMachine());
        if (*c.trigger) a.SetTrigger(c.trigger);
        Advance(c.into);
        EXPECT_EQ(log, c.before);
        log.clear();
        a.SetTrigger("Win");
        Advance(2.0, 1.0 / 60);
        EXPECT_TRUE(a.IsInState("Win"));
        EXPECT_EQ(log, Log{"Cheer"});
    }
}

TEST_F(AnimTest, SpeedsMultiplyIntoClipProgress) {
    // An event at the very start must wait for time to move, so a stopped machine fires nothing.
    auto slow = std::make_shared<AnimationClip>("Slow", 10.0f, true);
    slow->AddEvent(0.0f, "Begin").AddEvent(1.0f, "E");
    struct Case {
        float animatorSpeed, stateSpeed;
        double clipTime;
        Log fired;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0.5, {"Begin"}}, {1.5f, 1.0f, 0.75, {"Begin"}}, {1.5f, 2.0f, 1.5, {"Begin", "E"}},
        {0.0f, 1.0f, 0.0, {}},        {-2.0f, 1.0f, 0.0, {}},  // backwards counts as stopped
        {1.0f, 0.0f, 0.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.animatorSpeed) + " x " + std::to_string(c.stateSpeed));
        auto machine = std::make_shared<AnimatorController>();
        machine->AddState("Slow", slow, c.stateSpeed);
        engine.scenes().OpenScene({});
        log.clear();
        Animator& a = Spawn(machine);
        a.SetSpeed(c.animatorSpeed);
        Advance(0.5, 0.05);
        EXPECT_NEAR(a.stateTime(), c.clipTime, 1e-4);
        EXPECT_EQ(log, c.fired);
    }

    // A boost mid-bite brings DoneEating forward.
    engine.scenes().OpenScene({});
    log.clear();
    Animator& a = Spawn(HamsterMachine());
    a.SetTrigger("EatR");
    Advance(0.25, 0.05);
    a.SetSpeed(2.0f);
    Advance(0.15, 0.05);  // 0.25 + 0.3 of clip: past 0.5
    EXPECT_EQ(log, (Log{"StartEating", "DoneEating"}));
}

TEST_F(AnimTest, EventReachesEveryLiveComponentOfItsOwnObjectInAnimatorOrder) {
    SceneObject& first = engine.scenes().activeScene()->CreateObject("First");
    // Neither declining the event nor handling it stops the others from hearing it.
    first.AddComponent<EventRecorder>("a", &log).handles = false;
    first.AddComponent<Animator>(HamsterMachine());
    first.AddComponent<EventRecorder>("b", &log);
    first.AddComponent<EventRecorder>("c", &log);
    first.CreateChild("Child").AddComponent<EventRecorder>("child", &log);
    SceneObject& second = engine.scenes().activeScene()->CreateObject("Second");
    second.AddComponent<Animator>(HamsterMachine());
    second.AddComponent<EventRecorder>("second", &log);
    SceneObject& idle = engine.scenes().activeScene()->CreateObject("Asleep");
    idle.AddComponent<Animator>(HamsterMachine());
    idle.AddComponent<EventRecorder>("asleep", &log);
    idle.SetActive(false);

    Advance(0.2);
    EXPECT_EQ(log, (Log{"a:Blink", "b:Blink", "c:Blink", "second:Blink"}));
    EXPECT_EQ(engine.animation().animatorCount(), 2u);
}

TEST_F(AnimTest, HandlerThatDeactivatesObjectsStopsThemSafelyAndTheyResumeWhereTheyWere) {
    Animator& a = Spawn(HamsterMachine(), "first");
    a.sceneObject().AddComponent<EventRecorder>("second", &log);
    Animator& b = Spawn(HamsterMachine(), "other");
    a.sceneObject().GetComponent<EventRecorder>()->hook = [&](std::string_view op) {
        if (op != "StartEating") return;
        a.sceneObject().SetActive(false);
        b.sceneObject().SetActive(false);
    };
    a.SetTrigger("EatL");
    // One long step across both eating events: the handler stops everything after the first.
    Advance(0.55);
    EXPECT_EQ(log, Log{"first:StartEating"});
    EXPECT_EQ(b.stateTime(), 0.0) << "deactivated before its turn, so not advanced";
    EXPECT_EQ(engine.animation().animatorCount(), 0u);
    engine.StepFrames(10);
    EXPECT_EQ(log, Log{"first:StartEating"});

    // The interrupted pass finishes once, without repeating what already fired.
    log.clear();
    a.sceneObject().SetActive(true);
    b.sceneObject().SetActive(true);
    engine.StepFrames(60);
    EXPECT_EQ(log,
              (Log{"first:DoneEating", "second:DoneEating", "other:Blink", "first:Blink", "second:Blink"}));
    EXPECT_TRUE(a.IsInState("Idle"));
}

TEST_F(AnimTest, HandlerThatReplacesTheSceneDestroysAnimatorsMidAdvanceSafely) {
    for (int i = 0; i < 2; ++i) {
        SceneObject& o = engine.scenes().activeScene()->CreateObject("Doomed");
        o.AddComponent<SceneReplacer>();
        o.AddComponent<EventRecorder>("late", &log);
        o.AddComponent<Animator>(HamsterMachine()).SetTrigger("EatL");
    }
    Advance(0.6);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(engine.animation().animatorCount(), 0u);
    Advance(1.0 / 60);
    engine.StepFrames(2);
}

TEST_F(AnimTest, CloneSharesTheControllerAndStartsFromItsDefaultState) {
    Animator& original = Spawn(HamsterMachine(), "orig");
    original.SetSpeed(1.5f);
    original.SetTrigger("EatL");
    Advance(0.2);  // 0.3 s into the bite
    original.SetTrigger("Lose");
    log.clear();

    Animator& copy = Clone(original);
    copy.sceneObject().GetComponent<EventRecorder>()->tag = "copy";
    EXPECT_EQ(copy.controller().get(), original.controller().get());
    EXPECT_FLOAT_EQ(copy.speed(), 1.5f);
    EXPECT_TRUE(copy.IsInState("Idle"));
    EXPECT_EQ(copy.stateTime(), 0.0);
    EXPECT_FALSE(copy.IsTriggerPending("Lose"));
    EXPECT_TRUE(original.IsTriggerPending("Lose"));

    copy.SetTrigger("EatR");
    Advance(0.2);
    EXPECT_TRUE(original.IsInState("Lose"));
    EXPECT_TRUE(copy.IsInState("EatR"));
    EXPECT_EQ(log, Log{"copy:StartEating"}) << "each animator's events go to its own object";

    // A template's animator never plays; its clones all share one controller.
    SceneObject& stored = engine.scenes().templates().CreateObject("Hamster");
    Animator& stencil = stored.AddComponent<Animator>(HamsterMachine());
    const std::size_t before = engine.animation().animatorCount();
    Animator& one = Clone(stencil);
    Animator& two = Clone(stencil);
    EXPECT_EQ(one.controller().get(), stencil.controller().get());
    EXPECT_EQ(two.controller().get(), stencil.controller().get());
    EXPECT_EQ(engine.animation().animatorCount(), before + 2);
    one.SetTrigger("Win");
    Advance(0.1);
    EXPECT_TRUE(one.IsInState("Win"));
    EXPECT_TRUE(two.IsInState("Idle"));
    EXPECT_TRUE(stencil.IsInState("Idle"));
}

TEST_F(AnimTest, ChannelsFollowTheCurrentClipAndTime) {
    struct Case {
        const char* trigger;
        double seconds;
        float lean;
    };
    const Case cases[] = {
        {"EatL", 0.15, -0.5f}, {"EatL", 0.3, -1.0f},
        {"EatR", 0.45, 0.5f},  {"EatR", 0.6, 7.0f},  // the bite ended: Idle has no lean, so the fallback
        {"", 0.3, 7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.trigger) + " " + std::to_string(c.seconds));
        engine.scenes().OpenScene({});
        Animator& a = Spawn(HamsterMachine());
        if (*c.trigger) a.SetTrigger(c.trigger);
        Advance(c.seconds);
        EXPECT_NEAR(a.ChannelValue("lean", 7.0f), c.lean, 1e-4);
    }

    AnimationClip clip("Squash", 1.0f);
    clip.AddChannel("squash", {{1.0f, 2.0f}, {0.0f, 0.0f}});  // authored out of order
    const AnimationChannel& squash = *clip.FindChannel("squash");
    EXPECT_FLOAT_EQ(squash.Evaluate(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(squash.Evaluate(0.25f), 0.5f);
    EXPECT_FLOAT_EQ(squash.Evaluate(5.0f), 2.0f);
}

TEST(AnimAuthoring, RejectsWhatCouldNotPlayAndKeepsEventsInTimeOrder) {
    const auto clip = [](float length, bool loop = false) {
        return std::make_shared<AnimationClip>("C", length, loop);
    };
    const std::function<void()> bad[] = {
        [&] { clip(0.0f); },
        [&] { clip(-1.0f); },
        [&] { clip(1.0f)->AddEvent(1.5f, "Late"); },
        [&] { AnimatorController().AddState("A", nullptr); },
        [&] { AnimatorController().AddState("A", clip(1.0f)).AddState("A", clip(1.0f)); },
        [&] { AnimatorController().AddState("A", clip(1.0f)).AddTransition("A", "Go", "Nowhere"); },
        [&] { AnimatorController().AddState("A", clip(1.0f, true)).SetExitTransition("A", "A"); },
        [&] { AnimatorController().AddState("A", clip(1.0f)).AddTransition("A", "", "A"); },
    };
    for (std::size_t i = 0; i < std::size(bad); ++i)
        EXPECT_THROW(bad[i](), std::invalid_argument) << "case " << i;

    Engine engine;
    engine.scenes().OpenScene({});
    auto c = std::make_shared<AnimationClip>("C", 1.0f);
    c->AddEvent(0.5f, "Second").AddEvent(0.1f, "First").AddEvent(0.5f, "Third");
    auto machine = std::make_shared<AnimatorController>();
    machine->AddState("Intro", clip(1.0f)).AddState("C", c).SetDefaultState("C");
    Log log;
    SceneObject& o = engine.scenes().activeScene()->CreateObject("O");
    o.AddComponent<EventRecorder>("", &log);
    o.AddComponent<Animator>(machine);
    engine.animation().Advance(1.0f);
    EXPECT_EQ(log, (Log{"First", "Second", "Third"}));
}

TEST_F(AnimTest, SteadyStateAdvanceDoesNotAllocate) {
    std::vector<Animator*> animators;
    std::vector<EventCounter*> counters;
    for (int i = 0; i < 4; ++i) {
        SceneObject& o = engine.scenes().activeScene()->CreateObject("Hamster");
        counters.push_back(&o.AddComponent<EventCounter>());
        animators.push_back(&o.AddComponent<Animator>(HamsterMachine()));
        o.AddComponent<EventCounter>();
    }
    const auto play = [&](int frames) {
        for (int f = 0; f < frames; ++f) {
            if (f % 50 == 0)
                for (Animator* a : animators) a->SetTrigger(f % 100 == 0 ? "EatL" : "EatR");
            if (f % 400 == 200)
                for (Animator* a : animators) a->SetTrigger("Lose");
            if (f % 400 == 300)
                for (Animator* a : animators) a->SetTrigger("Recover");
            engine.animation().Advance(1.0f / 60);
        }
    };
    play(400);
    const int firedBefore = counters[0]->count;
    test::AllocationScope scope;
    play(800);
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_GT(counters[0]->count, firedBefore + 10);
}

}  // namespace
}  // namespace munch
