// The window's frame pacing against simulated displays: a swap that waits for the display is left
// alone, one that does not is held to the refresh rate (60 when the display does not say), the
// content's frame-rate target caps either, and slow frames are never slowed further.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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

TEST(FramePacerTest, FramesThatOnlyLookedHeldWhileLoadingArePacedOnceTheyComeFast) {
    // A virtual X server with a software rasteriser: the frames that load the splash and the menu take
    // longer than a refresh interval, then the idle menu's take 2 ms and nothing holds them.
    FramePacer pacer;
    pacer.SetRefreshRate(60);
    double t = 0.0;
    pacer.FrameBegins(t);
    std::vector<double> begins;
    auto frames = [&](int n, double work, bool counts = true) {
        for (int i = 0; i < n; ++i) {
            begins.push_back(t);
            t += work;
            const double wait = pacer.AfterSwap(t, 300, counts);
            if (wait > 0.0) t += wait + 0.0001;
            pacer.FrameBegins(t);
        }
    };
    frames(60, 0.02);
    ASSERT_EQ(pacer.mode(), FramePacer::Mode::HeldByDisplay);
    // Frames that are really slower than the display stay as they are.
    frames(120, 0.02);
    EXPECT_EQ(pacer.mode(), FramePacer::Mode::HeldByDisplay);
    // A hidden window's quick frames say nothing.
    frames(120, 0.002, false);
    EXPECT_EQ(pacer.mode(), FramePacer::Mode::HeldByDisplay);
    frames(600, 0.002);
    EXPECT_EQ(pacer.mode(), FramePacer::Mode::Paced);
    const double lastSecond = begins.back() - begins[begins.size() - 61];
    EXPECT_NEAR(lastSecond, 1.0, 0.02) << "60 frames a second";
}

// A paced window (no vsync, 2 ms frames) whose backend looks at the picture when the pacer asks;
// `picture` says what the frame beginning at time t shows. Returns the frames a second over [from, to)
// and whether the pacer was at the still rate at the end.
struct Looking {
    double fps = 0.0;
    bool still = false;
};

Looking SimulateLooks(const std::function<int(double)>& picture, double from, double to,
                      const std::function<bool(double)>& inputAt = nullptr) {
    FramePacer pacer;
    pacer.SetRefreshRate(60);
    double t = 0.0;
    pacer.FrameBegins(t);
    int lastLooked = -1;
    int counted = 0;
    while (t < to) {
        if (inputAt && inputAt(t)) pacer.Woken();
        if (t >= from) ++counted;
        const int shown = picture(t);
        t += 0.002;
        if (pacer.LookAtThisFrame()) {
            pacer.Looked(shown == lastLooked);
            lastLooked = shown;
        }
        const double wait = pacer.AfterSwap(t, 300, true);
        // A still picture's wait ends early when input comes (checked each millisecond).
        for (double waited = 0.0; waited < wait; waited += 0.001)
            if (inputAt && pacer.still() && inputAt(t + waited)) {
                t += waited;
                break;
            } else if (waited + 0.001 >= wait) {
                t += wait;
            }
        pacer.FrameBegins(t);
    }
    return {static_cast<double>(counted) / (to - from), pacer.still()};
}

TEST(FramePacerTest, AStillPictureDropsToAFewFramesAndAnyChangeBringsTheFullRateBack) {
    const struct {
        const char* what;
        std::function<int(double)> picture;
        double from, to;
        double fps;
        bool still;
    } cases[] = {
        {"a menu where nothing moves", [](double) { return 0; }, 2.0, 4.0, 10.0, true},
        {"a race, every frame different", [](double t) { return static_cast<int>(t * 1000.0); }, 2.0, 4.0,
         60.0, false},
        // Something on screen changes on a timer, with no input, and then moves for a second.
        {"a still menu that starts to move",
         [](double t) { return t < 3.0 ? 0 : static_cast<int>(t * 1000.0); }, 3.2, 4.0, 60.0, false},
        // A picture that changes once, then stands still again.
        {"a change, then still again", [](double t) { return t < 3.0 ? 0 : 1; }, 4.0, 5.0, 10.0, true},
        // A change every two seconds: each is shown at once, then a few looks at the full rate find
        // the picture still again (0.4 s at 60, 1.6 s at 10: 20 frames a second).
        {"a change every two seconds", [](double t) { return static_cast<int>(t * 0.5) % 2; }, 2.0, 6.0, 20.0,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Looking r = SimulateLooks(c.picture, c.from, c.to);
        EXPECT_NEAR(r.fps, c.fps, c.fps * 0.2);
        EXPECT_EQ(r.still, c.still);
    }
}

TEST(FramePacerTest, APressOnAStillPictureIsDrawnAtOnce) {
    FramePacer pacer;
    pacer.SetRefreshRate(60);
    double t = 0.0;
    pacer.FrameBegins(t);
    for (int i = 0; i < 100 && !pacer.still(); ++i) {
        t += 0.002;
        if (pacer.LookAtThisFrame()) pacer.Looked(true);
        t += pacer.AfterSwap(t, 300, true);
        pacer.FrameBegins(t);
    }
    ASSERT_TRUE(pacer.still());
    t += 0.002;
    pacer.Looked(true);
    EXPECT_GT(pacer.AfterSwap(t, 300, true), 0.5 / FramePacer::kStillFrameRate) << "held at the still rate";
    // The press arrives during that wait: the next frame begins as soon as it is handled, and the ones
    // after it come at the display's rate.
    t += 0.03;
    pacer.FrameBegins(t);
    pacer.Woken();
    EXPECT_FALSE(pacer.still());
    t += 0.002;
    EXPECT_EQ(pacer.AfterSwap(t, 300, true), 0.0);
    pacer.FrameBegins(t);
    t += 0.002;
    EXPECT_NEAR(pacer.AfterSwap(t, 300, true), 1.0 / 60.0 - 0.002, 1e-9);
}

#endif

}  // namespace
}  // namespace munch
