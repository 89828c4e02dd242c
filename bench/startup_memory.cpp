// Start-up and memory, timed on the munch-lanes program built beside this one.
//
// Start-up: from just before a fresh `munch-lanes --headless --autoplay --frames 1` is spawned (a new
// data directory each time) to the moment its line saying it stopped after the first frame arrives on
// the pipe: loading the program, the content check, the store, the splash scene and its first frame.
// Its exit and its peak resident set are reported beside it. Memory: the peak resident set of a 100-race
// autoplay session.
//
// MUNCH_BENCH_OLD=PATH times another munch-lanes in turn with this one, on what both can do: start, read
// the options, check the content and stop at a level it does not have (`--level 1000`, exit 2), and the
// same session's peak memory. An older program without --frames has no first-frame figure.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "process_run.h"
#include "race_harness.h"

using namespace munch;
using namespace munch::bench;

namespace {

constexpr double kStartupAimMs = 3.0;
constexpr double kMemoryAimMb = 100.0;
constexpr int kStartups = 41;
constexpr const char* kFirstFrameLine = "munch-lanes: stopped after 1 frame";

std::string OldBinary() {
    const char* old = std::getenv("MUNCH_BENCH_OLD");
    return old && *old ? std::string(old) : std::string();
}

std::vector<double> firstFrameMs, exitMs, startupRssMb;
std::vector<double> checkMs, oldCheckMs;
ChildRun session, oldSession;
bool startupFailed = false;

double Ms(double seconds) {
    return seconds * 1e3;
}

std::vector<std::string> ContentCheck(const std::string& binary, const std::string& data) {
    return {binary, "--headless", "--race", "--autoplay", "--level",
            "1000", "--seed",     "1",      "--data-dir", data};
}

void BM_StartupToFirstFrame(benchmark::State& state) {
    const std::string game = GameBinary().string();
    const std::string old = OldBinary();
    firstFrameMs.clear();
    exitMs.clear();
    startupRssMb.clear();
    checkMs.clear();
    oldCheckMs.clear();
    for (auto _ : state) {
        for (int i = 0; i < kStartups; ++i) {
            {
                TempDir data;
                const MarkedRun run = RunChildUntilLine({game, "--headless", "--autoplay", "--frames", "1",
                                                         "--seed", "1", "--data-dir", data.path()},
                                                        kFirstFrameLine);
                if (!run.run.ok || run.markerSeconds < 0.0) {
                    startupFailed = true;
                    state.SkipWithError("munch-lanes --headless --autoplay --frames 1 failed");
                    return;
                }
                firstFrameMs.push_back(Ms(run.markerSeconds));
                exitMs.push_back(Ms(run.run.wallSeconds));
                startupRssMb.push_back(run.run.maxRssMb);
            }
            // The figure both programs share, new and old in turn.
            {
                TempDir data;
                const ChildRun run = RunChild(ContentCheck(game, data.path()));
                if (run.exitCode == 2) checkMs.push_back(Ms(run.wallSeconds));
            }
            if (!old.empty()) {
                TempDir data;
                const ChildRun run = RunChild(ContentCheck(old, data.path()));
                if (run.exitCode == 2) oldCheckMs.push_back(Ms(run.wallSeconds));
            }
        }
        state.SetIterationTime(Percentile(firstFrameMs, 0.5) * 1e-3);
    }
    state.counters["first_frame_ms_median"] = Percentile(firstFrameMs, 0.5);
    state.counters["exit_ms_median"] = Percentile(exitMs, 0.5);
    state.counters["max_rss_mb"] = Percentile(startupRssMb, 0.5);
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

ChildRun Session(const std::string& binary) {
    TempDir dir;
    return RunChild(
        {binary, "--headless", "--autoplay", "--races", "100", "--seed", "1", "--data-dir", dir.path()});
}

void BM_SessionPeakMemory(benchmark::State& state) {
    for (auto _ : state) {
        session = Session(GameBinary().string());
        state.SetIterationTime(session.wallSeconds);
        if (!session.ok) state.SkipWithError("munch-lanes failed");
        if (!OldBinary().empty()) oldSession = Session(OldBinary());
    }
    state.counters["max_rss_mb"] = session.maxRssMb;
}
BENCHMARK(BM_SessionPeakMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    char text[160];
    if (!firstFrameMs.empty() || startupFailed) {
        const double median = Percentile(firstFrameMs, 0.5);
        std::snprintf(text, sizeof text, "%.2f ms median of %zu (p90 %.2f; exit %.2f ms; %.1f MB RSS)",
                      median, firstFrameMs.size(), Percentile(firstFrameMs, 0.9), Percentile(exitMs, 0.5),
                      Percentile(startupRssMb, 0.5));
        PrintBudget("munch-lanes --headless start to first frame", startupFailed ? "failed" : text, "< 3 ms",
                    !startupFailed && median < kStartupAimMs);
    }
    if (!checkMs.empty()) {
        std::snprintf(text, sizeof text, "%.2f ms median", Percentile(checkMs, 0.5));
        PrintBudget("start to the content check (--level 1000, reported)", text, "-", true);
    }
    if (!oldCheckMs.empty()) {
        std::snprintf(text, sizeof text, "%.2f ms median", Percentile(oldCheckMs, 0.5));
        PrintBudget("the same, MUNCH_BENCH_OLD (reported)", text, "-", true);
    }
    if (session.maxRssMb > 0.0) {
        std::snprintf(text, sizeof text, "%.1f MB", session.maxRssMb);
        PrintBudget("peak RSS, 100-race session", text, "< 100 MB",
                    session.ok && session.maxRssMb < kMemoryAimMb);
    }
    if (oldSession.maxRssMb > 0.0) {
        std::snprintf(text, sizeof text, "%.1f MB", oldSession.maxRssMb);
        PrintBudget("the same, MUNCH_BENCH_OLD (reported)", text, "-", true);
    }
    return 0;
}
