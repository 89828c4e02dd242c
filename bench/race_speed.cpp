// How much faster than real time the game runs headless: one whole race from its scene load to the
// overlay opening on the podium after the ceremony (in-process, the program's own loop: step, then the
// bot), and a 100-race autoplay session of the munch-lanes program built beside this one (five sessions, the
// median reported; the data folder is a fresh one in the build folder, so on the disk with its syncs).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "process_run.h"
#include "race_harness.h"

using namespace munch;
using namespace munch::bench;

namespace {

constexpr double kSpeedAim = 2000.0;
constexpr double kSessionAimSeconds = 1.0;
constexpr int kSessionRaces = 100;

double raceSimulated = 0.0, raceWall = 0.0;
std::vector<double> raceSpeeds;  // simulated over wall seconds, per race
ChildRun session, oldSession;
std::vector<ChildRun> sessions, oldSessions;
std::string sessionDisk;

void BM_WholeRace(benchmark::State& state) {
    static std::unique_ptr<HeadlessRace> race = std::make_unique<HeadlessRace>(1);
    double simulated = 0.0, wall = 0.0;
    raceSpeeds.clear();
    for (auto _ : state) {
        const double startReal = race->engine().time().realTime;
        const auto begin = std::chrono::steady_clock::now();
        race->Load();
        // A ceremony that never closes would leave the loop at the limit and show in the figures.
        for (int frame = 0; frame < 60 * 600 && !race->Closed(); ++frame) race->Frame();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(Seconds(end - begin));
        wall += Seconds(end - begin);
        const double sim = race->engine().time().realTime - startReal;
        simulated += sim;
        raceSpeeds.push_back(sim / std::max(Seconds(end - begin), 1e-9));
    }
    raceSimulated = simulated;
    raceWall = wall;
    state.counters["sim_s_per_race"] = simulated / static_cast<double>(state.iterations());
    state.counters["x_real_time"] = wall > 0.0 ? simulated / wall : 0.0;
    // The median race: a race that shared the machine with a burst of other work does not decide it.
    state.counters["x_real_time_median"] = Percentile(raceSpeeds, 0.5);
}
BENCHMARK(BM_WholeRace)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

ChildRun Session(const std::string& binary) {
    // Its data directory in the build folder, so on the disk (with its syncs), whatever TMPDIR says.
    TempDir dir(GameBinary().parent_path());
    sessionDisk = FileSystemKind(dir.path());
    return RunChild({binary, "--headless", "--autoplay", "--races", std::to_string(kSessionRaces), "--seed",
                     "1", "--data-dir", dir.path()});
}

ChildRun Median(std::vector<ChildRun> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const ChildRun& a, const ChildRun& b) { return a.wallSeconds < b.wallSeconds; });
    return runs.empty() ? ChildRun{} : runs[runs.size() / 2];
}

void BM_Session100(benchmark::State& state) {
    // Several sessions, the median reported: one session shares the machine with whatever else runs.
    // MUNCH_BENCH_OLD=PATH runs another munch-lanes in turn with this one.
    const char* old = std::getenv("MUNCH_BENCH_OLD");
    sessions.clear();
    oldSessions.clear();
    for (auto _ : state) {
        ChildRun run = Session(GameBinary().string());
        state.SetIterationTime(run.wallSeconds);
        if (!run.ok) state.SkipWithError("munch-lanes failed");
        sessions.push_back(run);
        if (old && *old) oldSessions.push_back(Session(old));
    }
    session = Median(sessions);
    oldSession = Median(oldSessions);
    state.counters["wall_s_median"] = session.wallSeconds;
    state.counters["cpu_s"] = session.cpuSeconds;
    state.counters["max_rss_mb"] = session.maxRssMb;
}
BENCHMARK(BM_Session100)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    char text[96];
    if (raceWall > 0.0) {
        const double speed = Percentile(raceSpeeds, 0.5);
        std::snprintf(text, sizeof text, "%.0fx real time (median race)", speed);
        PrintBudget("whole headless race incl. ceremony", text, ">= 2000x", speed >= kSpeedAim);
    }
    if (session.wallSeconds > 0.0) {
        std::snprintf(text, sizeof text, "%.2f s wall, median of %zu (%.2f s cpu)", session.wallSeconds,
                      sessions.size(), session.cpuSeconds);
        PrintBudget("--headless --autoplay --races 100, data dir on " + sessionDisk, text, "< 1 s wall",
                    session.ok && session.wallSeconds < kSessionAimSeconds);
    }
    if (oldSession.wallSeconds > 0.0) {
        std::snprintf(text, sizeof text, "%.2f s wall, median of %zu (%.2f s cpu)", oldSession.wallSeconds,
                      oldSessions.size(), oldSession.cpuSeconds);
        PrintBudget("the same, MUNCH_BENCH_OLD (reported)", text, "-", true);
    }
    return 0;
}
