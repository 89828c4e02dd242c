// The window's frame pacing against simulated displays: a swap that waits for the display is left
// alone, one that does not is held to the refresh rate (60 when the display does not say), the
// content's frame-rate target caps either, and slow frames are never slowed further.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#ifdef MUNCH_HAVE_WINDOW
#include "backend/sdl/FramePacer.h"
#endif

namespace munch {
namespace {

#ifdef MUNCH_HAVE_WINDOW

// A window loop on a made-up clock: each frame takes `work` seconds to make, its swap waits for the
// next refresh when `vsync` holds, and every wait the pacer asks for lasts 0.1 ms longer, as a sleep
// does.
struct Display {
    int reportedHz = 60;  // what the display says (0: nothing)
    double actualHz = 60.0;
    bool vsync = false;
};

struct Paced {
    double fps = 0.0;     // over the last two seconds
    double waited = 0.0;  // seconds the pacer made the loop wait, over the same frames
    FramePacer::Mode mode = FramePacer::Mode::Measuring;
};

Paced Simulate(const Display& display, double work, int target, int frames = 600) {
    FramePacer pacer;
    pacer.SetRefreshRate(display.reportedHz);
    const double refresh = 1.0 / display.actualHz;
    double t = 0.25;
    pacer.FrameBegins(t);
    std::vector<double> begins, waits;
    for (int i = 0; i < frames; ++i) {
        begins.push_back(t);
        t += work;
        if (display.vsync) t = std::ceil(t / refresh - 1e-9) * refresh;
        double wait = pacer.AfterSwap(t, target, true);
        waits.push_back(wait);
        if (wait > 0.0) t += wait + 0.0001;
        pacer.FrameBegins(t);
    }
    Paced r;
    r.mode = pacer.mode();
    const std::size_t last = begins.size() - 1;
    double span = 0.0;
    std::size_t counted = 0;
    for (std::size_t i = last; i > 0 && span < 2.0; --i, ++counted) {
        span = begins[last] - begins[i - 1];
        r.waited += waits[i - 1];
    }
    r.fps = static_cast<double>(counted) / span;
    return r;
}

TEST(FramePacerTest, FramesKeepToTheDisplayWhateverHoldsThem) {
    using Mode = FramePacer::Mode;
    const struct {
        const char* what;
        Display display;
        double work;
        int target;
        double fps;
        Mode mode;
        bool waits;
    } cases[] = {
        // A virtual X server: the swap returns at once, so the pacer holds frames to the display.
        {"no vsync, idle menu", {60, 60.0, false}, 0.001, 300, 60.0, Mode::Paced, true},
        {"no vsync, display says nothing", {0, 60.0, false}, 0.001, 300, 60.0, Mode::Paced, true},
        {"no vsync, 144 Hz display", {144, 144.0, false}, 0.001, 300, 144.0, Mode::Paced, true},
        {"no vsync, the content's lower target", {144, 144.0, false}, 0.001, 60, 60.0, Mode::Paced, true},
        {"no vsync, no target at all", {60, 60.0, false}, 0.001, 0, 60.0, Mode::Paced, true},
        // The swap waits for the display: nothing is added, even where it runs a little off the rate
        // it reports.
        {"vsync", {60, 60.0, true}, 0.004, 300, 60.0, Mode::HeldByDisplay, false},
        {"vsync, a display a little fast", {60, 60.2, true}, 0.004, 300, 60.2, Mode::HeldByDisplay, false},
        {"vsync, a display a little slow", {60, 59.94, true}, 0.004, 300, 59.94, Mode::HeldByDisplay, false},
        {"vsync, 120 Hz", {120, 120.0, true}, 0.004, 300, 120.0, Mode::HeldByDisplay, false},
        // The content's target still caps a held display.
        {"vsync, the content's lower target", {60, 60.0, true}, 0.004, 30, 30.0, Mode::HeldByDisplay, true},
        // Frames slower than the display are never held back further.
        {"no vsync, slow frames", {60, 60.0, false}, 0.025, 300, 40.0, Mode::HeldByDisplay, false},
        {"no vsync, heavy frames", {60, 60.0, false}, 0.010, 300, 60.0, Mode::Paced, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Paced r = Simulate(c.display, c.work, c.target);
        EXPECT_NEAR(r.fps, c.fps, c.fps * 0.01);
        EXPECT_EQ(r.mode, c.mode);
        if (c.waits)
            EXPECT_GT(r.waited, 0.0);
        else
            EXPECT_EQ(r.waited, 0.0);
    }
}

TEST(FramePacerTest, ADisplayThatStopsHoldingFramesIsMeasuredAgain) {
    FramePacer pacer;
    pacer.SetRefreshRate(60);
    double t = 0.0;
    pacer.FrameBegins(t);
    auto frames = [&](int n, double spacing) {
        for (int i = 0; i < n; ++i) {
            t += spacing;
            t += pacer.AfterSwap(t, 300, true);
            pacer.FrameBegins(t);
        }
    };
    // Held while windowed.
    frames(60, 1.0 / 60.0);
    ASSERT_EQ(pacer.mode(), FramePacer::Mode::HeldByDisplay);
    // Fullscreen on a compositor that lets go: measured again, then paced.
    pacer.Restart();
    EXPECT_EQ(pacer.mode(), FramePacer::Mode::Measuring);
    frames(60, 0.001);
    EXPECT_EQ(pacer.mode(), FramePacer::Mode::Paced);
    EXPECT_NEAR(pacer.Spacing(300), 1.0 / 60.0, 1e-12);
    // Frames of a hidden window say nothing about the display.
    pacer.SetRefreshRate(75);
    for (int i = 0; i < 100; ++i) {
        t += 0.05;
        pacer.AfterSwap(t, 300, false);
        pacer.FrameBegins(t);
    }
    EXPECT_EQ(pacer.mode(), FramePacer::Mode::Measuring);
    EXPECT_NEAR(pacer.Spacing(300), 1.0 / 75.0, 1e-12) << "paced to the new display while it measures";
}

#endif

}  // namespace
}  // namespace munch
