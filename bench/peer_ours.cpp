// Our side of the comparison with a general-purpose engine (bench/peer/): the race workload of the
// real content at a given size, the same frames as bench/peer/race.gd, printing the same figures.
//
//   peer_ours --hamsters=N --vines=N [--leaves=N] [--frames=N] [--warmup=N] [--warmup-ms=N]
//
// Prints `first_frame_unix_ms T` once the first frame (scene load and race set-up) is done, so that a
// caller who noted the time before starting the program has its start-up, then one `ours ...` line
// with the timed frames' wall time. The warm-up counts frames of moving conveyors: the countdown
// runs first, as in the game, and is not counted. It lasts at least --warmup-ms of wall time as well
// (race.gd does the same): the smallest race's 600 frames are over in two milliseconds, and frames
// timed that soon after start-up read half as slow again as the same frames later, from one run to
// the next.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/RaceWorkload.h"

using namespace munch;

namespace {

bool ReadInt(const char* arg, const char* name, int& out) {
    const std::size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
    out = std::atoi(arg + n + 1);
    return true;
}

long long UnixMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    RaceWorkloadSize size;
    int frames = 600;
    int warmup = 600;
    int warmupMs = 0;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (ReadInt(a, "--hamsters", size.hamsters) || ReadInt(a, "--vines", size.vinesPerConveyor) ||
            ReadInt(a, "--leaves", size.leavesPerVine) || ReadInt(a, "--frames", frames) ||
            ReadInt(a, "--warmup", warmup) || ReadInt(a, "--warmup-ms", warmupMs))
            continue;
        std::fprintf(stderr, "peer_ours: unknown argument %s\n", a);
        return 2;
    }

    RaceWorkload race(size);
    if (!race.ok()) {
        std::fprintf(stderr, "peer_ours: %s\n", race.error().c_str());
        return 2;
    }
    race.FirstFrame();
    std::printf("first_frame_unix_ms %lld\n", UnixMs());
    std::fflush(stdout);

    if (!race.RunUntilSteady(static_cast<double>(warmup) * workload::kFrame)) {
        std::fprintf(stderr, "peer_ours: the countdown never ended\n");
        return 3;
    }
    const auto warmStart = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - warmStart < std::chrono::milliseconds(warmupMs)) race.Frame();
    const long long before = race.totalScore();
    // The whole frame as the program runs it: the engine's step and the bot's look at the race.
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) race.Frame();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("ours hamsters %zu vines %d leaves %zu volumes %zu frames %d wall_s %.6f eaten %lld\n",
                race.hamsters(), size.vinesPerConveyor, race.leaves(), race.volumes(), frames, wall,
                race.totalScore() - before);
    std::fflush(stdout);
    return 0;
}
