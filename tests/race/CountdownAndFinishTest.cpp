/*
 * Runs the countdown and the finish line in small scenes and compares what a RaceRecorder logs
 * with the expected lines. The countdown tests step game time in exact quarter seconds, so both
 * the order and the moment of each event count. The finish tests move one object between trigger
 * volumes by hand and look at which contacts raise the finish event.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RaceTestSupport.h"
#include "platform/Physics.h"
#include "race/CountdownTimer.h"
#include "race/FinishController.h"
#include "race/FinishLine.h"

namespace munch::test {
namespace {

using Lines = std::vector<std::string>;

// Frames of a quarter second keep game time exact, so the log can name the moments.
constexpr double kFrame = 0.25;

// A start number n above zero gives n ticks one game second apart and then the end, so 3 ends at
// 0.25 + 3 = 3.25. Zero and negative numbers skip the ticks and end in the first frame.
TEST(CountdownTimerTest, TicksOncePerGameSecondThenEnds) {
    struct Case {
        int32_t countDownNumber;
        Lines events;  // the first frame is at game time 0.25
    };
    const Case cases[] = {
        {3, {"tick 3 @0.25", "tick 2 @1.25", "tick 1 @2.25", "go @3.25"}},
        {1, {"tick 1 @0.25", "go @1.25"}},
        {0, {"go @0.25"}},
        {-2, {"go @0.25"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.countDownNumber);
        Engine engine;
        RaceRecorder* recorder = nullptr;
        engine.scenes().OpenScene([&](Scene& s) {
            SceneObject& object = s.CreateObject("Countdown");
            object.AddComponent<CountdownTimer>().countDownNumber = c.countDownNumber;
            recorder = &object.AddComponent<RaceRecorder>();
        });
        // Runs well past the longest case, which ends at 3.25, so a late extra tick or a second
        // end would show in the log.
        engine.StepSeconds(10.0, kFrame);
        EXPECT_EQ(recorder->log, c.events);
    }
}

TEST(CountdownTimerTest, GameTimeScaleStretchesTheCountdown) {
    Engine engine;
    RaceRecorder* recorder = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        SceneObject& object = s.CreateObject("Countdown");
        object.AddComponent<CountdownTimer>().countDownNumber = 2;
        recorder = &object.AddComponent<RaceRecorder>();
    });
    // A quarter-second frame now adds 0.125 to game time. Twelve frames reach 1.5, short of the
    // end due at 2.125.
    Time::SetTimeScale(0.5f);
    engine.StepSeconds(3.0, kFrame);
    // Two real seconds per game second: after three real seconds only the first wait is over.
    EXPECT_EQ(recorder->log, (Lines{"tick 2 @0.125", "tick 1 @1.125"}));
}

class FinishTest : public ::testing::Test {
protected:
    FinishTest() {
        engine.scenes().OpenScene([&](Scene& s) {
            SceneObject& line = s.CreateObject("FinishLine");
            line.AddComponent<TriggerVolume>();
            line.AddComponent<FinishLine>();
            SceneObject& post = s.CreateObject("Post");
            post.node().SetPosition({0.0f, 0.0f, 10.0f});
            post.AddComponent<TriggerVolume>();
            mover = &s.CreateObject("Mover");
            mover->node().SetPosition(kAway);
            mover->AddComponent<TriggerVolume>();
            mover->AddComponent<FinishController>();
            recorder = &s.CreateObject("Recorder").AddComponent<RaceRecorder>();
        });
        engine.StepFrames(3);
    }
    // Each visit lasts a few frames, so that at least one physics step sees it.
    void Visit(const Vec3& where) {
        mover->node().SetPosition(where);
        engine.StepFrames(3);
    }

    static constexpr Vec3 kAway{0.0f, 0.0f, -20.0f};
    Engine engine;
    SceneObject* mover = nullptr;
    RaceRecorder* recorder = nullptr;
};

TEST_F(FinishTest, EveryContactWithTheFinishLineRaisesTheEvent) {
    Visit({0.0f, 0.0f, 0.0f});
    // The mover has to leave before the next visit, or the second one would be no new contact.
    Visit(kAway);
    Visit({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(recorder->log, (Lines{"finish", "finish"}));
}

// The post has a trigger volume but no FinishLine, so touching it must log nothing, even on a
// second visit.
TEST_F(FinishTest, OtherCollidersAreIgnored) {
    Visit({0.0f, 0.0f, 10.0f});
    Visit(kAway);
    Visit({0.0f, 0.0f, 10.0f});
    EXPECT_TRUE(recorder->log.empty());
}

}  // namespace
}  // namespace munch::test
