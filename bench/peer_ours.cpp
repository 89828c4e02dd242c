// Our side of the comparison with a general-purpose engine (bench/peer/): the race workload of the
// real content at a given size, the same frames as bench/peer/race.gd, printing the same figures.
//
//   peer_ours --hamsters=N --vines=N [--leaves=N] [--frames=N] [--warmup=N] [--warmup-ms=N]
//             [--count-frames=N]
//
// Prints `first_frame_unix_ms T` once the first frame (scene load and race set-up) is done, so that a
// caller who noted the time before starting the program has its start-up, then one `ours ...` line
// with the timed frames' wall time. Frames are counted from the end of the countdown, when the
// conveyors start (race.gd's conveyors start on its first frame). The timed frames come after
// --warmup frames and at least --warmup-ms of wall time as well (race.gd does the same): the smallest
// race's 600 frames are over in two milliseconds, and frames timed that soon after start-up read half
// as slow again as the same frames later, from one run to the next. The clock's part of the warm-up
// runs at most kMaxClockWarmUpFrames frames (five minutes of race) and waits out the rest without
// stepping: a small race would otherwise race on for half an hour, past its target, and the timed
// frames would be those of a finished race.
//
// "eaten" is the work check, apart from the clock: the leaves eaten in the first --count-frames
// frames of moving conveyors (default: warm-up and timed frames), however many frames the wall-clock
// warm-up took; "eaten_player" is the player's (the autoplay bot's) share of them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hamsters/PlayerController.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "race/ScoreManager.h"
#include "support/RaceWorkload.h"

using namespace munch;

namespace {

// Reads --name=N into out; false if the argument is another one. A malformed or negative number is
// an error (bad), not a silent zero.
bool ReadCount(const char* arg, const char* name, int& out, bool& bad) {
    const std::size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
    char* end = nullptr;
    const long value = std::strtol(arg + n + 1, &end, 10);
    if (end == arg + n + 1 || *end != '\0' || value < 0 || value > 1000000000L) {
        std::fprintf(stderr, "peer_ours: %s wants a whole number from 0 (got %s)\n", name, arg + n + 1);
        bad = true;
        return true;
    }
    out = static_cast<int>(value);
    return true;
}

constexpr int kMaxClockWarmUpFrames = 5 * 60 * 60;

long long UnixMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

long long PlayerScore(Engine& engine) {
    const auto* scores = engine.scenes().FindObjectOfType<ScoreManager>();
    if (!scores) return 0;
    long long total = 0;
    for (const ScoreData& entry : scores->scoreDataList)
        if (const Character* c = entry.character.Get(); c && dynamic_cast<const PlayerController*>(c))
            total += entry.score;
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    RaceWorkloadSize size;
    int frames = 600;
    int warmup = 600;
    int warmupMs = 0;
    int countFrames = -1;
    bool bad = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (ReadCount(a, "--hamsters", size.hamsters, bad) ||
            ReadCount(a, "--vines", size.vinesPerConveyor, bad) ||
            ReadCount(a, "--leaves", size.leavesPerVine, bad) || ReadCount(a, "--frames", frames, bad) ||
            ReadCount(a, "--warmup", warmup, bad) || ReadCount(a, "--warmup-ms", warmupMs, bad) ||
            ReadCount(a, "--count-frames", countFrames, bad))
            continue;
        std::fprintf(stderr, "peer_ours: unknown argument %s\n", a);
        return 2;
    }
    if (bad) return 2;
    if (countFrames < 0) countFrames = warmup + frames;

    RaceWorkload race(size);
    if (!race.ok()) {
        std::fprintf(stderr, "peer_ours: %s\n", race.error().c_str());
        return 2;
    }
    race.FirstFrame();
    std::printf("first_frame_unix_ms %lld\n", UnixMs());
    std::fflush(stdout);

    // The countdown alone: no frame of moving conveyors yet.
    if (!race.RunUntilSteady(0.0)) {
        std::fprintf(stderr, "peer_ours: the countdown never ended\n");
        return 3;
    }
    const long long scoreAtGo = race.totalScore();
    const long long playerAtGo = PlayerScore(race.engine());
    long long eaten = -1;
    long long eatenPlayer = -1;
    int frame = 0;  // frames of moving conveyors run so far
    auto count = [&] {
        if (frame == countFrames) {
            eaten = race.totalScore() - scoreAtGo;
            eatenPlayer = PlayerScore(race.engine()) - playerAtGo;
        }
    };
    auto step = [&] {
        race.Frame();
        ++frame;
        count();
    };
    count();
    for (int f = 0; f < warmup; ++f) step();
    const auto warmStart = std::chrono::steady_clock::now();
    const auto warmEnd = warmStart + std::chrono::milliseconds(warmupMs);
    for (int f = 0; f < kMaxClockWarmUpFrames && std::chrono::steady_clock::now() < warmEnd; ++f) step();
    while (std::chrono::steady_clock::now() < warmEnd) {
    }
    // The whole frame as the program runs it: the engine's step and the bot's look at the race.
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) step();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    while (frame < countFrames) step();
    if (ScoreManager::targetScoreReached) {
        std::fprintf(stderr,
                     "peer_ours: the race reached its target within the %d frames run; the figures would be "
                     "those of a finished race (ask for fewer frames)\n",
                     frame);
        return 3;
    }
    std::printf(
        "ours hamsters %zu vines %d leaves %zu volumes %zu frames %d wall_s %.6f eaten %lld eaten_player "
        "%lld "
        "count_frames %d\n",
        race.hamsters(), size.vinesPerConveyor, race.leaves(), race.volumes(), frames, wall, eaten,
        eatenPlayer, countFrames);
    std::fflush(stdout);
    return 0;
}
