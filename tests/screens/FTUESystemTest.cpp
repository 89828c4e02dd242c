/*
 * Checks a tutorial hint whose hand hops to the next of a list of positions every half second. A
 * tap hides the hint, it returns five seconds after the last tap, and reaching the target score
 * ends it for good. The fixture builds the hint, runs the first frame, and from then on counts
 * time from that frame. Pointer input is queued and takes effect at the next step, so a press has
 * to be pushed before the step that should see it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Scene.h"
#include "platform/UI.h"
#include "race/ScoreManager.h"
#include "screens/FTUESystem.h"
#include "screens/ScreenTestSupport.h"

using namespace munch;
using namespace munch::test;

namespace {

// The third component is there to be ignored: the hand moves in two dimensions, and At compares x
// and y alone.
const std::vector<Vec3> kThree = {{100.0f, 0.0f, 5.0f}, {200.0f, 50.0f, 5.0f}, {300.0f, 100.0f, 5.0f}};
// Not one of the listed positions, so a hand that was never moved can be recognised.
constexpr Vec2 kHandStart{-1.0f, -1.0f};

class FTUESystemTest : public ::testing::Test {
protected:
    Engine engine;
    FTUESystem* ftue = nullptr;
    UIRect* hand = nullptr;
    SceneObject* hint = nullptr;
    double firstFrame = 0.0;

    // The hint's objects start active, as authored; the first frame starts the cycle. A tap can be
    // queued for that very frame.
    void Open(std::vector<Vec3> positions = kThree, bool tapOnFirstFrame = false) {
        engine.scenes().OpenScene([&](Scene& s) {
            ftue = &s.CreateObject("Tutorial").AddComponent<FTUESystem>();
            hint = &s.CreateObject("Hint");
            auto& handObject = hint->CreateChild("Hand");
            hand = &AddRect(handObject, {120.0f, 120.0f}, kHandStart);
            ftue->pointingHand = hand;
            ftue->disableOnTap.emplace_back(hint);
            ftue->rectCyclePositions = std::move(positions);
        });
        // Queued before the step, so that the press and the start of the cycle fall in the same
        // frame.
        if (tapOnFirstFrame) engine.input().PushPointerDown({500.0f, 500.0f});
        engine.Step(kFrame);
        firstFrame = Time::time();
        if (tapOnFirstFrame) Release();
    }
    void Release() { engine.input().PushPointerUp({500.0f, 500.0f}); }
    // A press in the next frame; released in the frame after, so the next tap is a new press.
    void Tap() {
        engine.input().PushPointerDown({500.0f, 500.0f});
        engine.Step(kFrame);
        // Only queued here; the next step handles it.
        Release();
    }
    // Game time counted from the first frame.
    void StepTo(double t) { StepUntil(engine, firstFrame + t); }
    bool showing() const { return hint->activeSelf(); }
    static Vec2 At(std::size_t i) { return {kThree[i].x, kThree[i].y}; }
};

// Hops start at 0, 0.5, 1.0, 1.5 and 2.0 s and take 0.125 s, so each sample, 0.2 s after a start,
// finds the hand at rest. The fourth hop wraps round to position 0. Five hops leave the counter at
// 5, and the last position shown is (5 - 1) % 3 = 1.
TEST_F(FTUESystemTest, HandVisitsThePositionsInOrderEachHopTakingAQuarterStep) {
    struct Sample {
        double t;
        std::size_t position;
    };
    // Sampled once each hop (an eighth of a second) has landed and before the next one starts.
    const std::vector<Sample> table = {{0.2, 0}, {0.7, 1}, {1.2, 2}, {1.7, 0}, {2.2, 1}};
    Open();
    EXPECT_TRUE(showing());
    for (const Sample& s : table) {
        StepTo(s.t);
        EXPECT_EQ(hand->anchoredPosition, At(s.position)) << "at t = " << s.t;
    }
    EXPECT_EQ(ftue->cycleCounter, 5);

    // Mid-hop the hand is between two positions; a full eighth after the step it has arrived.
    StepTo(2.5 + 0.0625);
    EXPECT_NE(hand->anchoredPosition, At(1));
    EXPECT_NE(hand->anchoredPosition, At(2));
    StepTo(2.5 + 0.125 + kFrame);
    EXPECT_EQ(hand->anchoredPosition, At(2));
}

TEST_F(FTUESystemTest, TapHidesTheHintUntilFiveSecondsAfterTheLastTapThenTheCycleContinues) {
    Open();
    StepTo(2.1);  // five hops made: positions 0, 1, 2, 0, 1
    Tap();
    EXPECT_FALSE(showing());
    // Two seconds into the first wait. If the first tap's timer still counted, the hint would be
    // back at about 7.1 s; it has to stay hidden until about 9.1 s.
    StepTo(4.1);
    Tap();
    const double lastTap = Time::time() - firstFrame;
    StepTo(lastTap + 5.0 - 2 * kFrame);
    EXPECT_FALSE(showing()) << "the second tap restarted the wait";
    StepTo(lastTap + 5.0 + kFrame);
    EXPECT_TRUE(showing());
    // Coming back makes a hop at once, so the counter goes from 5 to 6, and the hand heads for
    // position 5 % 3 = 2.
    EXPECT_EQ(ftue->cycleCounter, 6) << "the counter is never reset";
    // 0.4 s after the return that hop has landed, and the next one, due at 0.5 s, has not started.
    StepTo(lastTap + 5.4);
    EXPECT_EQ(hand->anchoredPosition, At(2)) << "continues after the last position shown";
}

TEST_F(FTUESystemTest, TapInTheFirstFrameHidesTheHintAtOnceAndItReturnsFiveSecondsLater) {
    Open(kThree, /*tapOnFirstFrame=*/true);
    EXPECT_FALSE(showing());
    EXPECT_EQ(ftue->cycleCounter, 1) << "the hint was shown in that frame before the tap hid it";
    // The tap fell in the frame that time is counted from, so the five-second wait ends at 5.0.
    StepTo(5.0 - 2 * kFrame);
    EXPECT_FALSE(showing());
    StepTo(5.0 + kFrame);
    EXPECT_TRUE(showing());
}

TEST_F(FTUESystemTest, TargetScoreEndsTheHintForGoodWhetherShowingOrWaiting) {
    for (const bool tapFirst : {false, true}) {
        SCOPED_TRACE(tapFirst ? "waiting" : "showing");
        Open();
        StepTo(1.0);
        if (tapFirst) Tap();
        // Raised once while the hint is cycling and once during the wait after a tap, when a
        // restart timer is already pending.
        ScoreManager::OnTargetScoreReached.Raise();
        EXPECT_TRUE(ftue->gameHasEnded);
        EXPECT_FALSE(showing());
        const int32_t moves = ftue->cycleCounter;
        StepTo(3.0);
        Tap();
        // Late enough for both timers to have run out: the tap at 1 s would bring the hint back at
        // about 6 s, the one at 3 s at about 8 s.
        StepTo(12.0);
        EXPECT_FALSE(showing()) << "taps still start restart timers, which do nothing";
        EXPECT_EQ(ftue->cycleCounter, moves);
    }
}

TEST_F(FTUESystemTest, WithoutPositionsTheHintShowsAndHidesButTheHandStaysPut) {
    Open({});
    EXPECT_TRUE(showing());
    // With positions there would have been three hops by now, at 0, 0.5 and 1.0 s. With an empty
    // list there is no position to pick, so the counter stays at 0 while showing and hiding go on
    // as usual.
    StepTo(1.3);
    EXPECT_EQ(ftue->cycleCounter, 0);
    EXPECT_EQ(hand->anchoredPosition, kHandStart);
    Tap();
    EXPECT_FALSE(showing());
    StepTo(Time::time() - firstFrame + 5.0 + kFrame);
    EXPECT_TRUE(showing());
}

}  // namespace
