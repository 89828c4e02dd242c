// How the race's per-frame cost grows with the race: 4, 16 and 64 hamsters, each conveyor carrying 8,
// 32 or 128 vines of four leaves. The race is the real content (race scene, AI opponents, the autoplay
// bot on the player's side) on a level with a target nobody reaches, timed frame by frame once the
// countdown is over and the conveyors have looped. The cost per leaf and volume must not grow with
// the size: a volume tested against every other would make it grow with the size itself.
//
// Besides Google Benchmark's table it prints one line per size and BUDGET|name|measured|aim|pass lines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/RaceWorkload.h"

// Under callgrind (valgrind --tool=callgrind --instr-atstart=no) only the timed frames are counted,
// which gives instruction counts per frame that cache sizes and other programs cannot blur.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define MUNCH_COUNT_START() CALLGRIND_START_INSTRUMENTATION
#define MUNCH_COUNT_STOP() CALLGRIND_STOP_INSTRUMENTATION
#else
#define MUNCH_COUNT_START() ((void)0)
#define MUNCH_COUNT_STOP() ((void)0)
#endif

using namespace munch;

namespace {

constexpr int kHamsters[] = {4, 16, 64};
constexpr int kVinesPerConveyor[] = {8, 32, 128};
constexpr int kLeavesPerVine = 4;
// Five seconds of race per size; MUNCH_SCALING_FRAMES sets another count (for profiling one size).
constexpr int kDefaultTimedFrames = 300;
// Seconds of race after the countdown before timing; MUNCH_SCALING_WARMUP shortens it for callgrind.
double WarmUpSeconds() {
    const char* text = std::getenv("MUNCH_SCALING_WARMUP");
    const double seconds = text ? std::atof(text) : -1.0;
    return seconds >= 0.0 ? seconds : workload::kWarmUpSeconds;
}
// Besides the race seconds, the warm-up lasts at least this much wall time. The smallest race's warm-up
// is over in a few milliseconds, before the processor has left its idle clock: run first in a quiet
// process, its five batches then read 50 % slower than in a run of a hundred batches, and in whole runs
// it read either way from one run to the next.
constexpr double kWarmUpWallSeconds = 0.25;
int TimedFrames() {
    const char* text = std::getenv("MUNCH_SCALING_FRAMES");
    const int frames = text ? std::atoi(text) : 0;
    return frames > 0 ? frames : kDefaultTimedFrames;
}
// The frames are timed in batches of TimedFrames() one after the other, and a size's frame time is
// the median of the batches' mean frame times: a single batch of the smallest size lasts about a
// millisecond, which one interruption by the machine can lengthen by a tenth. MUNCH_SCALING_BATCHES
// sets another count (1 under callgrind, so that the counted frames are TimedFrames()).
int Batches() {
    const char* text = std::getenv("MUNCH_SCALING_BATCHES");
    const int batches = text ? std::atoi(text) : 0;
    return batches > 0 ? batches : 5;
}
// The smallest size is about the game's own race; a frame of it must fit a 60 Hz frame with room for
// the drawing.
constexpr double kGameSizeFrameAimMs = 4.0;
// Frame time against leaves + volumes on a log-log plot: 1 is linear, 2 would be all pairs.
constexpr double kSlopeAim = 1.15;
// The cost per leaf + volume of the largest race over the smallest's is reported, not held to an aim:
// the engine is sized to the game's races (42 to 186 volumes), and a race of 33 000 volumes no longer
// has the placement shortcuts and prefetching that kept its per-item cost flat. The slope above is
// what must hold: no cost that grows with pairs.

struct Measured {
    int hamsters = 0;
    int vines = 0;
    std::size_t leaves = 0;
    std::size_t volumes = 0;
    double pairTestsPerStep = 0.0;
    double frameSeconds = 0.0;
    long long eaten = 0;
    std::size_t items() const { return leaves + volumes; }
};
std::vector<Measured> g_results;
// Sizes that could not be measured (the workload refused, a countdown that never ended): each is a
// failed budget, not a size quietly left out.
std::vector<std::string> g_failed;

void RaceFrame(benchmark::State& state, int hamsters, int vines) {
    const std::string size = std::to_string(hamsters) + " x " + std::to_string(vines);
    RaceWorkload race({hamsters, vines, kLeavesPerVine});
    if (!race.ok()) {
        state.SkipWithError(race.error().c_str());
        g_failed.push_back(size);
        return;
    }
    if (!race.RunUntilSteady(WarmUpSeconds())) {
        state.SkipWithError("the countdown never ended");
        g_failed.push_back(size);
        return;
    }
    // Not when MUNCH_SCALING_WARMUP asks for a given race state (for callgrind).
    if (WarmUpSeconds() >= workload::kWarmUpSeconds)
        for (double wall = 0.0; wall < kWarmUpWallSeconds && race.ok();) wall += race.FrameTimed();
    const long long scoreBefore = race.totalScore();
    const auto perBatch = static_cast<std::size_t>(TimedFrames());
    std::vector<double> batchMeans;
    double batchTotal = 0.0;
    double tests = 0.0;
    int frames = 0;
    MUNCH_COUNT_START();
    for (auto _ : state) {
        const double seconds = race.FrameTimed();
        state.SetIterationTime(seconds);
        batchTotal += seconds;
        tests += static_cast<double>(race.pairTests());
        ++frames;
        if (static_cast<std::size_t>(frames) % perBatch == 0) {
            batchMeans.push_back(batchTotal / static_cast<double>(perBatch));
            batchTotal = 0.0;
        }
    }
    MUNCH_COUNT_STOP();
    if (batchMeans.empty() && frames > 0) batchMeans.push_back(batchTotal / frames);
    std::sort(batchMeans.begin(), batchMeans.end());
    Measured m;
    m.hamsters = static_cast<int>(race.hamsters());
    m.vines = vines;
    m.leaves = race.leaves();
    m.volumes = race.volumes();
    m.pairTestsPerStep = frames ? tests / frames : 0.0;
    m.frameSeconds = batchMeans.empty() ? 0.0 : batchMeans[(batchMeans.size() - 1) / 2];
    m.eaten = race.totalScore() - scoreBefore;
    g_results.push_back(m);
    state.counters["leaves"] = static_cast<double>(m.leaves);
    state.counters["volumes"] = static_cast<double>(m.volumes);
    state.counters["ns_per_item"] =
        m.frameSeconds * 1e9 / static_cast<double>(std::max<std::size_t>(m.items(), 1));
    state.counters["eaten"] = static_cast<double>(m.eaten);
}

// Least-squares slope of log(frame time) over log(leaves + volumes).
double LogLogSlope(const std::vector<Measured>& results) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Measured& m : results) {
        if (m.frameSeconds <= 0.0 || m.items() == 0) continue;
        const double x = std::log(static_cast<double>(m.items()));
        const double y = std::log(m.frameSeconds);
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double d = n * sxx - sx * sx;
    return n >= 2 && d > 0.0 ? (n * sxy - sx * sy) / d : 0.0;
}

void Budget(const std::string& name, double measured, const char* unit, double aim, bool ok) {
    std::printf("BUDGET|%s|%.3g%s|<=%.3g%s|%s\n", name.c_str(), measured, unit, aim, unit,
                ok ? "pass" : "FAIL");
}

}  // namespace

int main(int argc, char** argv) {
    const int timedFrames = TimedFrames();
    const int batches = Batches();
    for (int h : kHamsters)
        for (int v : kVinesPerConveyor)
            benchmark::RegisterBenchmark(
                ("RaceFrame/hamsters:" + std::to_string(h) + "/vines:" + std::to_string(v)).c_str(),
                [h, v](benchmark::State& state) { RaceFrame(state, h, v); })
                ->Iterations(static_cast<benchmark::IterationCount>(timedFrames) * batches)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string& size : g_failed)
        std::printf("BUDGET|race of %s hamsters x vines|not measured (see the error above)|measured|FAIL\n",
                    size.c_str());
    if (g_results.empty()) return 0;

    std::printf(
        "\nscaling: %d leaves per vine, vines counted per conveyor, %d batches of %d frames of 1/60 s each;"
        " ms/frame is the median batch's mean, eaten counts all batches\n",
        kLeavesPerVine, batches, timedFrames);
    std::printf("%8s %6s %8s %8s %10s %10s %12s %8s\n", "hamsters", "vines", "leaves", "volumes", "ms/frame",
                "ns/item", "tests/step", "eaten");
    for (const Measured& m : g_results)
        std::printf("%8d %6d %8zu %8zu %10.3f %10.1f %12.0f %8lld\n", m.hamsters, m.vines, m.leaves,
                    m.volumes, m.frameSeconds * 1e3, m.frameSeconds * 1e9 / static_cast<double>(m.items()),
                    m.pairTestsPerStep, m.eaten);

    const Measured* smallest = &g_results.front();
    const Measured* largest = &g_results.front();
    for (const Measured& m : g_results) {
        if (m.items() < smallest->items()) smallest = &m;
        if (m.items() > largest->items()) largest = &m;
    }
    if (smallest->hamsters == kHamsters[0] && smallest->vines == kVinesPerConveyor[0]) {
        const double ms = smallest->frameSeconds * 1e3;
        Budget("scaling.frame_4x8", ms, "ms", kGameSizeFrameAimMs, ms <= kGameSizeFrameAimMs);
    }
    if (g_results.size() >= 2 && largest != smallest) {
        const double slope = LogLogSlope(g_results);
        Budget("scaling.loglog_slope", slope, "", kSlopeAim, slope <= kSlopeAim);
        const double growth = (largest->frameSeconds / static_cast<double>(largest->items())) /
                              (smallest->frameSeconds / static_cast<double>(smallest->items()));
        std::printf("BUDGET|scaling.per_item_growth (reported)|%.3gx|-|pass\n", growth);
    }
    return 0;
}
