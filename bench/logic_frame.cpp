// The logic of one race frame: Engine::Step of the default race (level 1, four hamsters, the level's
// vines and leaves, trigger volumes, tweens, sequences, animation) once the countdown is over, headless,
// with the autoplay bot pressing between frames. Only the step is timed; a race that ends is loaded
// again and run past its countdown outside the timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "race_harness.h"

using namespace munch;
using namespace munch::bench;

namespace {

constexpr double kBudgetMicros = 20.0;
std::vector<double> samples;  // microseconds per step, every timed frame of the last run

HeadlessRace& Race() {
    static std::unique_ptr<HeadlessRace> race = [] {
        auto r = std::make_unique<HeadlessRace>(1);
        r->LoadAndRunPastCountdown();
        return r;
    }();
    return *race;
}

void BM_LogicFrame(benchmark::State& state) {
    HeadlessRace& race = Race();
    samples.clear();
    samples.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        if (!race.Running()) race.LoadAndRunPastCountdown();
        const auto begin = std::chrono::steady_clock::now();
        race.engine().Step(kFrame);
        const auto end = std::chrono::steady_clock::now();
        const double seconds = Seconds(end - begin);
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e6);
        // The bot plays outside the timing, as the program's loop calls it after the step.
        race.Frame();
    }
    state.counters["median_us"] = Percentile(samples, 0.5);
    state.counters["p99_us"] = Percentile(samples, 0.99);
    state.counters["live"] = static_cast<double>(race.engine().liveComponentCount());
}
// Roughly ten races' worth of running frames.
BENCHMARK(BM_LogicFrame)->UseManualTime()->Iterations(15000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!samples.empty()) {
        char measured[64], p99[64];
        const double median = Percentile(samples, 0.5);
        std::snprintf(measured, sizeof measured, "%.1f us median", median);
        std::snprintf(p99, sizeof p99, "%.1f us", Percentile(samples, 0.99));
        PrintBudget("logic frame, default race (Engine::Step)", measured, "< 20 us median",
                    median < kBudgetMicros);
        PrintBudget("logic frame p99 (reported)", p99, "-", true);
    }
    return 0;
}
