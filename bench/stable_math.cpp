// The simulation's own maths functions against the C library's float ones, call by call, on inputs
// spread over the ranges the game uses (angles of a few turns, unit cosines, canvas ratios). The
// summary line gives the slowest function's cost per call; a race frame calls them a few dozen times
// at most, so even a tenfold cost is a fraction of a microsecond of its 20 us.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/StableMath.h"

namespace {

std::vector<float> Inputs(float from, float to) {
    std::vector<float> v(4096);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = from + (to - from) * (static_cast<float>(i * 2654435761u % 4096u) / 4095.0f);
    return v;
}

std::map<std::string, double> nanosPerCall;

// Both kinds are called through a pointer, so neither is inlined into the loop.
void Run(benchmark::State& state, float (*f)(float), float from, float to) {
    const std::vector<float> in = Inputs(from, to);
    std::size_t i = 0;
    float sum = 0.0f;
    for (auto _ : state) {
        sum += f(in[i]);
        i = (i + 1) & 4095u;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

float LibSin(float x) {
    return std::sin(x);
}
float LibCos(float x) {
    return std::cos(x);
}
float LibTan(float x) {
    return std::tan(x);
}
float LibAsin(float x) {
    return std::asin(x);
}
float LibAcos(float x) {
    return std::acos(x);
}
float LibAtan(float x) {
    return std::atan(x);
}
float LibAtan2(float x) {
    return std::atan2(x, 0.75f - x);
}
float LibExp2(float x) {
    return std::exp2(x);
}
float LibLog2(float x) {
    return std::log2(x);
}
float OwnAtan2(float x) {
    return munch::stable::Atan2(x, 0.75f - x);
}

#define MUNCH_PAIR(Name, from, to)                               \
    BENCHMARK_CAPTURE(Run, library_##Name, Lib##Name, from, to); \
    BENCHMARK_CAPTURE(Run, own_##Name, munch::stable::Name, from, to);
MUNCH_PAIR(Sin, -12.0f, 12.0f)
MUNCH_PAIR(Cos, -12.0f, 12.0f)
MUNCH_PAIR(Tan, -1.5f, 1.5f)
MUNCH_PAIR(Asin, -1.0f, 1.0f)
MUNCH_PAIR(Acos, -1.0f, 1.0f)
MUNCH_PAIR(Atan, -20.0f, 20.0f)
MUNCH_PAIR(Exp2, -8.0f, 8.0f)
MUNCH_PAIR(Log2, 0.01f, 100.0f)
BENCHMARK_CAPTURE(Run, library_Atan2, LibAtan2, -3.0f, 3.0f);
BENCHMARK_CAPTURE(Run, own_Atan2, OwnAtan2, -3.0f, 3.0f);

// Keeps each run's time per call, for the summary.
class Collect : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) nanosPerCall[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Collect reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    double worst = 0.0;
    std::string worstName;
    for (const auto& [name, ns] : nanosPerCall)
        if (name.find("own_") != std::string::npos && ns > worst) {
            worst = ns;
            worstName = name;
        }
    if (!worstName.empty()) {
        char measured[128];
        std::snprintf(measured, sizeof measured, "%.1f ns a call (%s)", worst, worstName.c_str());
        // Fifty calls a frame at this cost, against the frame's 20 us.
        std::printf("BUDGET|own maths, slowest function|%s|< 40 ns a call|%s\n", measured,
                    worst < 40.0 ? "pass" : "FAIL");
    }
    return 0;
}
