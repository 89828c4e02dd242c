// A playing loop's time, read off the engine's effect clock, against an effect that steps on its own
// frame calls: whatever happens in the frame, the two must read the same.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/Time.h"

namespace munch {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Runs the test's hook in its frame call; it sits ahead of the effects in the frame order.
class Meddler : public Component {
    MUNCH_COMPONENT(Meddler)
public:
    std::function<void()> hook;
    void OnFrame() override {
        if (hook) hook();
    }
};

bool SameTime(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

struct ClockCase {
    std::string name;
    float speed = 1.0f;
    // Called right after both are played, before the first step.
    std::function<void(ParticleEffect&)> afterPlay;
    // Called from the meddler's frame call on the given frame after the play (0 = the first).
    std::function<void(Engine&, int)> inFrame;
    // Called before each frame after the play.
    std::function<void(Engine&, int)> beforeFrame;
};

void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

class EffectClockTest : public ::testing::TestWithParam<ClockCase> {
protected:
    Engine engine;
};

// The loop is on the clock, the reference (a play that never ends) on its own frame calls; before the
// clock they stepped alike in every frame.
TEST_P(EffectClockTest, ALoopReadsTheSameTimeAsAnEffectSteppedByItsOwnFrameCalls) {
    const ClockCase& c = GetParam();
    Meddler* meddler = nullptr;
    ParticleEffect* loop = nullptr;
    ParticleEffect* reference = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        meddler = &s.CreateObject("Meddler").AddComponent<Meddler>();
        loop = &s.CreateObject("Loop").AddComponent<ParticleEffect>();
        loop->SetLoop(true);
        reference = &s.CreateObject("Reference").AddComponent<ParticleEffect>();
        // Never ends, whatever its time (NaN included).
        reference->duration = kNaN;
    });
    engine.Step(1.0 / 60);  // first frames
    for (ParticleEffect* fx : {loop, reference}) {
        fx->SetSimulationSpeed(c.speed);
        fx->Play();
        if (c.afterPlay) c.afterPlay(*fx);
    }
    EXPECT_TRUE(SameTime(loop->elapsed(), reference->elapsed()))
        << "after the play: " << loop->elapsed() << " vs " << reference->elapsed();
    for (int frame = 0; frame < 6; ++frame) {
        if (c.beforeFrame) c.beforeFrame(engine, frame);
        meddler->hook = [&, frame] {
            if (c.inFrame) c.inFrame(engine, frame);
        };
        try {
            engine.Step(1.0 / 60);
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(loop->isPlaying(), reference->isPlaying()) << "frame " << frame;
        EXPECT_TRUE(SameTime(loop->elapsed(), reference->elapsed()))
            << "frame " << frame << ": " << loop->elapsed() << " vs " << reference->elapsed();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, EffectClockTest,
    ::testing::Values(
        ClockCase{"AFrameCallAheadThrows", 1.0f, {},
                  [](Engine&, int frame) {
                      if (frame == 2) throw std::runtime_error("frame call failed");
                  },
                  {}},
        ClockCase{"AFrameCallAheadChangesTheFrameTime", 1.0f, {},
                  [](Engine& e, int frame) {
                      if (frame == 2) e.time().deltaTime = 0.05f;
                  },
                  {}},
        ClockCase{"InfiniteSpeed", kInf, {}, {},
                  [](Engine&, int frame) { Time::SetTimeScale(frame == 3 ? 0.0f : 1.0f); }},
        ClockCase{"NaNSpeed", kNaN, {}, {}, {}},
        ClockCase{"SpeedSetInfiniteAndBackBeforeAStep", 1.0f,
                  [](ParticleEffect& fx) {
                      fx.SetSimulationSpeed(kInf);
                      fx.SetSimulationSpeed(1.0f);
                  },
                  {}, {}}),
    [](const ::testing::TestParamInfo<ClockCase>& param) { return param.param.name; });

// A class of effect with a frame call of its own keeps it while it plays a loop.
class CountingEffect : public ParticleEffect {
    MUNCH_COMPONENT(CountingEffect)
public:
    int frames = 0;
    void OnFrame() override {
        ++frames;
        ParticleEffect::OnFrame();
    }
};

TEST(EffectClockSubclassTest, AnEffectClassWithItsOwnFrameCallIsCalledEveryFrameWhileItsLoopPlays) {
    Engine engine;
    CountingEffect* fx = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        fx = &s.CreateObject("Fx").AddComponent<CountingEffect>();
        fx->SetLoop(true);
        fx->playOnActivate = true;
    });
    engine.StepFrames(10);
    EXPECT_EQ(fx->frames, 10);
    EXPECT_FLOAT_EQ(fx->elapsed(), 10 * (1.0f / 60));
    fx->Play();
    engine.StepFrames(5);
    EXPECT_EQ(fx->frames, 15);
    EXPECT_TRUE(fx->isPlaying());
}

}  // namespace
}  // namespace munch
