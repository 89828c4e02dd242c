/*
 * Tests how a component's coroutine sequences start, wait, resume and end. The test component
 * appends a label and the current frame number to a log; a test starts some of its sequences,
 * steps the engine and then reads from the log in which frame they ran on. Sequences belong to the
 * component that started them, so switching its object off or destroying it ends them. The tests
 * check that through the log, the component's running count and the scheduler's waiting count.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/Time.h"

using namespace munch;

namespace {

// Records when each step of its sequences ran, in frames and game seconds.
class Waiter : public Component {
    MUNCH_COMPONENT(Waiter)
public:
    std::vector<std::string> log;
    // The frame number is read when the call runs, so a note made during frame 61 ends in @61 and
    // one made before the first step ends in @0.
    void Note(const std::string& what) { log.push_back(what + "@" + std::to_string(Time::frameCount())); }

    Sequence Seconds(double s) {
        Note("start");
        co_await WaitForSeconds(s);
        Note("done");
    }
    Sequence RealSeconds(double s) {
        co_await WaitForRealSeconds(s);
        Note("real");
    }
    Sequence EveryEndOfFrame(int n) {
        for (int i = 0; i < n; ++i) {
            // Noted before the wait, so the first entry comes from StartSequence itself and n
            // entries take n - 1 resumes; the last wait just lets the loop finish.
            Note("eof");
            co_await WaitForEndOfFrame();
        }
    }
    Sequence EveryFrame(int n) {
        for (int i = 0; i < n; ++i) {
            co_await NextFrame();
            // Noted after the wait, so n entries take n resumes and starting the sequence logs
            // nothing.
            Note("next");
        }
    }
    Sequence Physics(int n) {
        for (int i = 0; i < n; ++i) {
            co_await WaitForPhysicsStep();
            Note("physics");
        }
    }
    // Waits once for `kind`, then throws (or notes that it ran on).
    Sequence WaitsThen(WakeKind kind, bool fails) {
        // Each case suspends once before the throw below, so the exception is raised while the
        // engine steps and not inside StartSequence.
        switch (kind) {
            case WakeKind::GameSeconds:
                co_await WaitForSeconds(0.01);
                break;
            case WakeKind::RealSeconds:
                co_await WaitForRealSeconds(0.01);
                break;
            case WakeKind::NextFrame:
                co_await NextFrame();
                break;
            case WakeKind::EndOfFrame:
                co_await WaitForEndOfFrame();
                break;
            case WakeKind::PhysicsStep:
                co_await WaitForPhysicsStep();
                break;
        }
        if (fails) throw std::runtime_error("broken sequence");
        Note("woke");
        co_await NextFrame();
        Note("again");
    }
    Sequence StopsItself() {
        Note("before");
        // Stopping does not cut the running body short: it goes on to the next co_await and is
        // ended there.
        StopAllSequences();
        co_await NextFrame();
        Note("never");
    }
};

class SequenceTest : public ::testing::Test {
protected:
    Waiter& Make() {
        Waiter* w = nullptr;
        // The callback has to run before OpenScene returns, because w is dereferenced right after.
        engine.scenes().OpenScene([&](Scene& s) { w = &s.CreateObject("W").AddComponent<Waiter>(); });
        return *w;
    }
    // GoogleTest builds a new fixture for each test, so frame numbers start again from 0, as the
    // @0 entries expect.
    Engine engine;
};

TEST_F(SequenceTest, RunsToFirstWaitAtOnceAndResumesAfterGameSeconds) {
    Waiter& w = Make();
    engine.Step(1.0 / 60);  // frame 1
    w.StartSequence(w.Seconds(1.0));
    EXPECT_EQ(w.log, (std::vector<std::string>{"start@1"}));
    engine.StepFrames(59);  // frames 2..60: game time 1.0 at frame 60, 59 frames after the start
    EXPECT_EQ(w.log.size(), 1u);
    engine.Step(1.0 / 60);  // frame 61: 1 s after the start frame
    EXPECT_EQ(w.log.back(), "done@61");
}

TEST_F(SequenceTest, GameSecondsFollowTimeScaleAndRealSecondsDoNot) {
    Waiter& w = Make();
    Time::SetTimeScale(0.5f);
    w.StartSequence(w.Seconds(1.0));
    w.StartSequence(w.RealSeconds(1.0));
    // At scale 0.5 these 1.05 real seconds give 0.525 game seconds, enough for the real wait but
    // not for the game one. The next second brings game time to 1.025, past 1.0.
    engine.StepSeconds(1.05);
    // rfind with position 0 can match only at the start, so this is a prefix test that ignores the
    // frame number.
    EXPECT_EQ(std::count_if(w.log.begin(), w.log.end(), [](auto& s) { return s.rfind("real", 0) == 0; }), 1);
    EXPECT_EQ(std::count_if(w.log.begin(), w.log.end(), [](auto& s) { return s.rfind("done", 0) == 0; }), 0);
    engine.StepSeconds(1.0);
    EXPECT_EQ(std::count_if(w.log.begin(), w.log.end(), [](auto& s) { return s.rfind("done", 0) == 0; }), 1);
}

TEST_F(SequenceTest, EndOfFrameAndNextFrameWaitOneFrameEach) {
    Waiter& w = Make();
    engine.Step(1.0 / 60);
    w.StartSequence(w.EveryEndOfFrame(3));
    w.StartSequence(w.EveryFrame(2));
    engine.StepFrames(3);
    // Within a frame the next-frame waits resume before the end-of-frame ones.
    EXPECT_EQ(w.log, (std::vector<std::string>{"eof@1", "next@2", "eof@2", "next@3", "eof@3"}));
}

// A sequence that throws ends itself only: those after it in the same queue still run this frame, its
// component stops counting it, and the exception reaches the frame loop's caller once.
TEST_F(SequenceTest, AThrowingSequenceLeavesTheOthersInItsQueueRunning) {
    const struct {
        const char* what;
        WakeKind kind;
    } cases[] = {
        {"game seconds", WakeKind::GameSeconds}, {"real seconds", WakeKind::RealSeconds},
        {"next frame", WakeKind::NextFrame},     {"end of frame", WakeKind::EndOfFrame},
        {"physics step", WakeKind::PhysicsStep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Waiter* made[3] = {};
        engine.scenes().OpenScene([&](Scene& s) {
            for (Waiter*& w : made) w = &s.CreateObject("W").AddComponent<Waiter>();
        });
        Waiter& before = *made[0];
        Waiter& thrower = *made[1];
        Waiter& after = *made[2];
        before.StartSequence(before.WaitsThen(c.kind, false));
        thrower.StartSequence(thrower.WaitsThen(c.kind, true));
        after.StartSequence(after.WaitsThen(c.kind, false));
        ASSERT_EQ(after.runningSequenceCount(), 1u);

        int thrown = 0;
        // Four frames of 1/60 s cover the slowest kind: a 0.02 s physics step takes two frames to
        // fall due, and the wait for "again" one more.
        for (int frame = 0; frame < 4; ++frame) {
            try {
                engine.Step(1.0 / 60);
            } catch (const std::runtime_error&) {
                ++thrown;
            }
        }
        EXPECT_EQ(thrown, 1);
        EXPECT_EQ(before.log.size(), 2u);
        // Asserted, because the next two lines index the log.
        ASSERT_EQ(after.log.size(), 2u);
        EXPECT_EQ(after.log[0].substr(0, 5), "woke@");
        EXPECT_EQ(after.log[1].substr(0, 6), "again@");
        EXPECT_EQ(thrower.runningSequenceCount(), 0u);
        EXPECT_EQ(after.runningSequenceCount(), 0u);
        EXPECT_EQ(engine.scheduler().waitingCount(), 0u);
    }
}

TEST_F(SequenceTest, PhysicsWaitResumesAfterEachPhysicsStep) {
    Waiter& w = Make();
    w.StartSequence(w.Physics(100));
    // The sequence asks for 100 steps, more than can happen, so the count is set by the physics
    // clock and not by the loop's end.
    engine.StepSeconds(1.0);  // 50 steps of 0.02 s in 60 frames
    EXPECT_EQ(w.log.size(), 50u);
}

TEST_F(SequenceTest, DeactivationEndsSequencesAndReactivationDoesNotResumeThem) {
    Waiter& w = Make();
    w.StartSequence(w.Seconds(0.5));
    w.StartSequence(w.EveryFrame(100));
    w.sceneObject().SetActive(false);
    EXPECT_EQ(w.runningSequenceCount(), 0u);
    w.sceneObject().SetActive(true);
    engine.StepSeconds(1.0);
    EXPECT_EQ(w.log, (std::vector<std::string>{"start@0"}));
}

TEST_F(SequenceTest, StartingOnInactiveComponentRunsNothing) {
    Waiter& w = Make();
    w.sceneObject().SetActive(false);
    // The argument is still evaluated here, so the empty log also shows that creating a Sequence
    // runs none of its body.
    w.StartSequence(w.Seconds(0.1));
    EXPECT_TRUE(w.log.empty());
}

TEST_F(SequenceTest, NeverResumesOnDestroyedComponent) {
    Waiter& w = Make();
    w.StartSequence(w.Seconds(0.5));
    w.StartSequence(w.EveryEndOfFrame(100));
    Destroy(w.sceneObject());
    engine.StepSeconds(1.0);  // would crash or trip a sanitizer if a frame resumed on freed memory
    // The component is gone by now, so the checks go through the engine and not through w.
    EXPECT_TRUE(engine.scenes().activeScene()->roots().empty());
    EXPECT_EQ(engine.scheduler().waitingCount(), 0u);
}

TEST_F(SequenceTest, StopAllFromInsideASequenceEndsItAtItsNextWait) {
    Waiter& w = Make();
    w.StartSequence(w.StopsItself());
    engine.StepFrames(3);
    EXPECT_EQ(w.log, (std::vector<std::string>{"before@0"}));
    EXPECT_EQ(w.runningSequenceCount(), 0u);
}

}  // namespace
