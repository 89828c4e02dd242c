// Start-up and memory. Start-up is from the moment a fresh process is spawned to the end of the first
// Engine::Step of the splash scene, headless: this program runs itself as a child that does what
// munch-lanes does before its loop (engine on a data directory, the content, the splash load) and notes
// the monotonic clock when the first step is done. Memory is the peak resident set of a 100-race
// autoplay session of the munch-lanes program built beside this one.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "content/Content.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "process_run.h"
#include "race_harness.h"

using namespace munch;
using namespace munch::bench;

namespace {

constexpr double kStartupAimMs = 200.0;
constexpr double kMemoryAimMb = 100.0;
constexpr const char* kChildFlag = "--startup-child";

int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The child: up to the first splash frame, then the time into `out`.
int StartupChild(const char* out, const char* dataDir) {
    {
        EngineConfig config;
        config.seed = 1;
        config.dataDir = dataDir;
        Engine engine(config);
        if (const auto error = RegisterContent(engine, ContentOptions{MUNCH_SOURCE_ASSETS})) {
            std::fprintf(stderr, "startup: %s\n", error->Message().c_str());
            return 2;
        }
        engine.scenes().LoadScene(kSplashScene);
        engine.Step(kFrame);
        const int64_t done = MonotonicNs();
        std::ofstream(out) << done << "\n";
    }
    return 0;
}

std::vector<double> startupMs;
ChildRun session;

void BM_StartupToFirstSplashFrame(benchmark::State& state) {
    TempDir dir;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string out = dir.path() + "/done";
    startupMs.clear();
    for (auto _ : state) {
        TempDir data;
        const int64_t begin = MonotonicNs();
        const ChildRun run = RunChild({self, kChildFlag, out, data.path()});
        int64_t done = 0;
        std::ifstream(out) >> done;
        if (!run.ok || done <= begin) {
            state.SkipWithError("the start-up child failed");
            break;
        }
        const double ms = static_cast<double>(done - begin) * 1e-6;
        startupMs.push_back(ms);
        state.SetIterationTime(ms * 1e-3);
    }
    state.counters["median_ms"] = Percentile(startupMs, 0.5);
}
BENCHMARK(BM_StartupToFirstSplashFrame)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_SessionPeakMemory(benchmark::State& state) {
    for (auto _ : state) {
        TempDir dir;
        session = RunChild({GameBinary().string(), "--headless", "--autoplay", "--races", "100", "--seed", "1",
                            "--data-dir", dir.path()});
        state.SetIterationTime(session.wallSeconds);
        if (!session.ok) state.SkipWithError("munch-lanes failed");
    }
    state.counters["max_rss_mb"] = session.maxRssMb;
}
BENCHMARK(BM_SessionPeakMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kChildFlag) == 0) return StartupChild(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    char text[96];
    if (!startupMs.empty()) {
        const double median = Percentile(startupMs, 0.5);
        std::snprintf(text, sizeof text, "%.1f ms median", median);
        PrintBudget("start-up to first splash frame", text, "< 200 ms", median < kStartupAimMs);
    }
    if (session.maxRssMb > 0.0) {
        std::snprintf(text, sizeof text, "%.1f MB", session.maxRssMb);
        PrintBudget("peak RSS, 100-race session", text, "< 100 MB", session.ok && session.maxRssMb < kMemoryAimMb);
    }
    return 0;
}
