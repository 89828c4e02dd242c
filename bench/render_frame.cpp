// What one drawn frame costs at the window's size (540 x 960): the renderer's CPU work to build and
// submit it plus the GPU driver's work, waited for with glFinish and resolved as a swap would resolve
// it. Here that GPU is usually Mesa's llvmpipe, a software rasteriser, so fill rate counts.
//
// The busy frame is the race in progress: level 4 (normal, boost and stun leaves), four hamsters, the
// HUD, the autoplay bot leaning. The game advances one 1/60 s step between frames (not timed). The
// splash, the start menu and the end panel with the ranking are measured too, for the record.
//
// Before all that, with nothing built yet, a whole session as the window plays it: every frame a game
// step, a frame drawn and presented, from the splash through the menu, a race and its podium to the
// menu again, so scene loads and each scene's first frame are in it. Its worst frame after the very
// first (the first pixels, timed with start-up) must fit one refresh at 60 Hz.
//
//   render_frame [--frames N] [--seed S] [--width W] [--height H]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "race_harness.h"
#include "vines/Leaf.h"

#ifdef MUNCH_HAVE_WINDOW
#include "backend/Backend.h"
#include "backend/sdl/Offscreen.h"
#include "content/GameAssets.h"
#endif

using namespace munch;

namespace {

constexpr double kMedianBudgetMs = 4.0;
constexpr double kP99BudgetMs = 10.0;
// One refresh at 60 Hz: a frame longer than that shows as a hitch.
constexpr double kWorstBudgetMs = 1000.0 / 60.0;
constexpr int kDrawCallBudget = 60;
// Level 4 is the first with all three leaf kinds.
constexpr int kBusyLevel = 3;

struct Options {
    int frames = 300;
    uint32_t seed = 3;  // a race of level 4 with boosts and stuns on the conveyors from the start
    int width = 540;
    int height = 960;
};

// The game headless, seeded, with the autoplay bot and a watch on the race scene (start, end, ceremony).
using Game = munch::bench::HeadlessRace;
using munch::bench::Percentile;
using munch::bench::PrintBudget;
using munch::bench::Seconds;

#ifdef MUNCH_HAVE_WINDOW

// CPU time of the whole process, every thread: with a software rasteriser, the work a frame took
// however busy the machine is.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// CPU time of this thread alone: the building, the submitting and the driver's vertex work, which a
// software driver does on the calling thread before its rasteriser threads take over.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

struct Run {
    std::vector<double> ms;
    std::vector<double> workMs;
    std::vector<double> mainMs;
    std::vector<double> cpuMs;
    std::vector<int> drawCalls;
    FrameStats last;
    double firstMs = 0.0;  // the untimed first frame: meshes built, shaders compiled, sprites painted
    bool ok = true;
    std::string error;
};

// Draws `frames` frames, stepping the game (and the bot) between them outside the timing.
template <typename Advance>
Run Measure(Engine& engine, const Options& o, int frames, Advance advance) {
    Run run;
    std::string error;
    // The first frame builds the meshes, paints the sprites and rasterises the glyphs.
    const auto first = std::chrono::steady_clock::now();
    if (!RenderFrameOffscreen(engine, o.width, o.height, error)) {
        run.ok = false;
        run.error = error;
        return run;
    }
    run.firstMs = Seconds(std::chrono::steady_clock::now() - first) * 1e3;
    for (int i = 0; i < frames; ++i) {
        advance();
        FrameStats stats;
        const double work = ProcessCpuMs();
        const double own = ThreadCpuMs();
        const auto begin = std::chrono::steady_clock::now();
        const bool drawn = RenderFrameOffscreen(engine, o.width, o.height, error, &stats);
        const auto end = std::chrono::steady_clock::now();
        run.mainMs.push_back(ThreadCpuMs() - own);
        run.workMs.push_back(ProcessCpuMs() - work);
        if (!drawn) {
            run.ok = false;
            run.error = error;
            break;
        }
        run.ms.push_back(Seconds(end - begin) * 1e3);
        run.cpuMs.push_back(stats.cpuMilliseconds);
        run.drawCalls.push_back(stats.drawCalls);
        run.last = stats;
    }
    return run;
}

// A session as the window plays it, every frame a step of the game, a frame drawn and presented:
// the splash, the start menu, a race to its end panel on the podium, and the menu again. Each
// scene's load and first frame are in it.
struct SessionFrame {
    double ms = 0.0;
    double stepMs = 0.0;  // of which the game's step (a scene load among it)
    const char* scene = "";
};

struct Session {
    std::vector<SessionFrame> frames;
    bool ok = true;
    std::string error;
    // The worst frame after the very first, which opens the program's first pixels (timed as start-up:
    // it builds the UI's own programs, font and glyphs, which nothing can draw before).
    const SessionFrame* Worst() const {
        const SessionFrame* worst = nullptr;
        for (std::size_t i = 1; i < frames.size(); ++i)
            if (!worst || frames[i].ms > worst->ms) worst = &frames[i];
        return worst;
    }
};

Session PlaySession(Game& game, const Options& o) {
    Session session;
    Engine& engine = game.engine();
    std::string error;
    auto frame = [&](const char* scene, bool draw) {
        const auto begin = std::chrono::steady_clock::now();
        game.Frame();
        const double step = Seconds(std::chrono::steady_clock::now() - begin) * 1e3;
        if (!draw) return;
        if (!RenderFrameOffscreen(engine, o.width, o.height, error)) {
            session.ok = false;
            session.error = error;
        }
        session.frames.push_back({Seconds(std::chrono::steady_clock::now() - begin) * 1e3, step, scene});
    };
    game.LoadScene(kSplashScene);
    for (int i = 0; i < 150 && session.ok; ++i) frame("splash", true);
    game.LoadScene(kStartMenuScene);
    for (int i = 0; i < 120 && session.ok; ++i) frame("menu", true);
    GameProgressManager::currentLevel(0);
    game.LoadScene(kRaceScene);
    // Every frame of the race's first ten seconds, then every tenth until the end panel opens (the
    // steady race is timed on its own), then every frame of the podium.
    for (int i = 0; session.ok && i < 60 * 240 && !game.Closed(); ++i) frame("race", i < 600 || i % 10 == 0);
    for (int i = 0; i < 120 && session.ok; ++i) frame("ceremony", true);
    game.LoadScene(kStartMenuScene);
    for (int i = 0; i < 120 && session.ok; ++i) frame("menu again", true);
    return session;
}

int Median(std::vector<int> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int Max(const std::vector<int>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

std::string Ms(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f ms", v);
    return buffer;
}

void Report(const char* name, const Run& run) {
    if (!run.ok) {
        std::printf("%-10s could not be drawn: %s\n", name, run.error.c_str());
        return;
    }
    std::printf(
        "%-10s %4zu frames  median %6.2f ms  p99 %6.2f ms  (CPU build+submit median %5.2f ms, "
        "CPU time: this thread %5.2f ms, all threads %5.1f ms)  "
        "draw calls %d (max %d)  triangles %d  mesh instances %d  particles %d  UI quads %d  "
        "state changes %d  uploads %d KiB  (first frame %.0f ms)\n",
        name, run.ms.size(), Percentile(run.ms, 0.5), Percentile(run.ms, 0.99), Percentile(run.cpuMs, 0.5),
        Percentile(run.mainMs, 0.5), Percentile(run.workMs, 0.5), Median(run.drawCalls), Max(run.drawCalls),
        run.last.triangles, run.last.meshInstances, run.last.particles, run.last.uiQuads,
        run.last.stateChanges, run.last.uploadBytes / 1024, run.firstMs);
}

// Leaves of each kind that are showing, anywhere in the race.
std::array<int, 3> LeavesShowing(Engine& engine) {
    std::array<int, 3> kinds{0, 0, 0};
    for (const Leaf* leaf : engine.scenes().FindObjectsOfType<Leaf>()) {
        const auto kind = static_cast<std::size_t>(leaf->GetFoodType());
        if (kind < kinds.size()) ++kinds[kind];
    }
    return kinds;
}

#endif

bool ParseInt(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        // scripts/bench may pass Google Benchmark's options to every program; they mean nothing here.
        if (!std::strncmp(argv[i], "--benchmark_", 12)) continue;
        int value = 0;
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--frames") && hasValue && ParseInt(argv[i + 1], 1, 100000, value)) {
            o.frames = value;
        } else if (!std::strcmp(argv[i], "--seed") && hasValue && ParseInt(argv[i + 1], 0, 1 << 30, value)) {
            o.seed = static_cast<uint32_t>(value);
        } else if (!std::strcmp(argv[i], "--width") && hasValue && ParseInt(argv[i + 1], 64, 8192, value)) {
            o.width = value;
        } else if (!std::strcmp(argv[i], "--height") && hasValue && ParseInt(argv[i + 1], 64, 8192, value)) {
            o.height = value;
        } else {
            std::fprintf(stderr, "usage: render_frame [--frames N] [--seed S] [--width W] [--height H]\n");
            return 2;
        }
        ++i;
    }
#ifndef MUNCH_HAVE_WINDOW
    std::printf("render_frame: this build has no renderer (MUNCH_WINDOW is off); nothing measured\n");
    return 0;
#else
    // Without a display the frames go through EGL on SDL's offscreen driver.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(display && *display) && !(wayland && *wayland)) setenv("SDL_VIDEODRIVER", "offscreen", 0);

    Game game(o.seed);
    Engine& engine = game.engine();
    ProvideAssets(&GameAssets());
    std::string why;
    if (!OffscreenAvailable(why)) {
        std::printf("render_frame: no offscreen OpenGL ES here (%s); nothing measured\n", why.c_str());
        return 0;
    }
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("driver: %s; LP_NUM_THREADS=%s; %u hardware threads; %d x %d\n", OffscreenDriver().c_str(),
                threads ? threads : "(unset)", std::thread::hardware_concurrency(), o.width, o.height);

    const int shortRun = std::max(o.frames / 3, 30);

    // First, as a player meets it: nothing built yet.
    const Session session = PlaySession(game, o);

    auto step = [&game] { game.Frame(); };

    // The splash, from half a second in (its animation is running).
    game.LoadScene(kSplashScene);
    game.Frames(30);
    const Run splash = Measure(engine, o, std::min(shortRun, 60), step);

    // The start menu with its hamster, once it has slid in.
    game.LoadScene(kStartMenuScene);
    game.Frames(120);
    const Run menu = Measure(engine, o, shortRun, step);

    // The race in progress, with every leaf kind on the conveyors.
    game.StartRace(kBusyLevel);
    for (int i = 0; i < 60 * 20; ++i) {
        const auto kinds = LeavesShowing(engine);
        if (i >= 60 && kinds[0] > 0 && kinds[1] > 0 && kinds[2] > 0) break;
        game.Frame();
    }
    const auto kinds = LeavesShowing(engine);
    std::printf("race: level %d, %d normal, %d boost, %d stun leaves showing at %.1f s\n",
                game.watch() ? game.watch()->levelNumber : 0, kinds[0], kinds[1], kinds[2],
                engine.time().gameTime);
    Run busy = Measure(engine, o, o.frames, [&game] {
        // A race that ends inside the run starts again, so every timed frame is a running race.
        if (!game.Running()) game.StartRace(kBusyLevel);
        game.Frame();
    });

    // The end panel with the ranking, once the overlay has opened on the podium.
    for (int i = 0; i < 60 * 240 && !game.Closed(); ++i) game.Frame();
    game.Frames(120);
    const Run ranking = Measure(engine, o, shortRun, step);

    Report("splash", splash);
    Report("menu", menu);
    Report("race", busy);
    Report("ranking", ranking);

    std::vector<double> sessionMs;
    for (const SessionFrame& f : session.frames) sessionMs.push_back(f.ms);
    const SessionFrame* worst = session.Worst();
    if (!session.ok) std::printf("session could not be drawn: %s\n", session.error.c_str());
    std::printf(
        "session    %4zu frames  median %6.2f ms  p99 %6.2f ms  worst %6.2f ms (%s, its step %.2f ms)\n",
        sessionMs.size(), Percentile(sessionMs, 0.5), Percentile(sessionMs, 0.99), worst ? worst->ms : 0.0,
        worst ? worst->scene : "-", worst ? worst->stepMs : 0.0);
    for (const char* scene : {"splash", "menu", "race", "ceremony", "menu again"}) {
        std::vector<double> ms;
        double firstStep = 0.0;
        for (const SessionFrame& f : session.frames) {
            if (std::strcmp(f.scene, scene)) continue;
            if (ms.empty()) firstStep = f.stepMs;
            ms.push_back(f.ms);
        }
        if (ms.empty()) continue;
        std::printf(
            "  %-10s %4zu frames  first %6.2f ms (its step %5.2f ms)  median %6.2f ms  worst %6.2f ms\n",
            scene, ms.size(), ms.front(), firstStep, Percentile(ms, 0.5),
            *std::max_element(ms.begin(), ms.end()));
    }

    const double median = Percentile(busy.ms, 0.5), p99 = Percentile(busy.ms, 0.99);
    const int calls = Max(busy.drawCalls);
    std::printf("session's first frame (first pixels) %.2f ms\n",
                session.frames.empty() ? 0.0 : session.frames[0].ms);
    PrintBudget("session worst frame after the first, loads and first frames in", Ms(worst ? worst->ms : 0.0),
                "< 16.7 ms", session.ok && worst && worst->ms < kWorstBudgetMs);
    PrintBudget("race frame median (CPU over all threads " + Ms(Percentile(busy.workMs, 0.5)) + ")",
                Ms(median), "< 4 ms", busy.ok && median < kMedianBudgetMs);
    PrintBudget("render frame p99", Ms(p99), "< 10 ms", busy.ok && p99 < kP99BudgetMs);
    PrintBudget("draw calls per frame", std::to_string(calls), "< 60", busy.ok && calls < kDrawCallBudget);
    return 0;
#endif
}
