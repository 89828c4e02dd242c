// A race of the real game content, sized for measuring: more hamsters (spawn points) and longer
// conveyors than any level, with a target nobody reaches, driven by the AI opponents and the autoplay bot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace munch {

class Engine;
class AutoplayBot;
class VineController;

struct RaceWorkloadSize {
    int hamsters = 4;          // the player and hamsters - 1 opponents
    int vinesPerConveyor = 8;  // the level's vine count: every hamster's conveyor carries this many
    int leavesPerVine = 4;
};

// The numbers the peer simulation copies, so both sides race the same conveyors.
namespace workload {
// The level's conveyor speed: its curve stays at 1, times maxSpeed, times the conveyor's
// (animSpeed + 1) × 0.8 with the unboosted animSpeed of 1. Only plain leaves ride, so nothing boosts.
inline constexpr float kCurveValue = 1.0f;
inline constexpr float kMaxSpeed = 1.3f;
inline constexpr float kConveyorSpeed = kCurveValue * kMaxSpeed * (1.0f + 1.0f) * 0.8f;
inline constexpr double kFrame = 1.0 / 60.0;
// After the countdown: long enough for the first vines to reach the mouths and loop back, so that
// eating and loop-backs run at their steady rate.
inline constexpr double kWarmUpSeconds = 10.0;
}  // namespace workload

class RaceWorkload {
public:
    // Builds the content on a level written for this size and loads the race scene (nothing runs yet).
    explicit RaceWorkload(RaceWorkloadSize size, uint32_t seed = 1);
    RaceWorkload(const RaceWorkload&) = delete;
    RaceWorkload& operator=(const RaceWorkload&) = delete;
    ~RaceWorkload();

    // Empty when the race was built; else what went wrong.
    const std::string& error() const { return error_; }
    bool ok() const { return error_.empty(); }

    // One fixed frame of the game, then the bot's look at it (the bot is not timed by Frame's callers
    // that use FrameTimed).
    void Frame();
    // The game's frame alone, in seconds of wall time; the bot runs after the clock has stopped.
    double FrameTimed();
    // The race set-up frame, the countdown and the warm-up; false if the countdown never ended.
    bool RunUntilSteady(double warmUpSeconds = workload::kWarmUpSeconds);
    // The first frame alone: scene load and the race set-up.
    void FirstFrame();

    Engine& engine() { return *engine_; }
    const RaceWorkloadSize& size() const { return size_; }
    // Leaves riding the conveyors (eaten ones included: they come back on the loop).
    std::size_t leaves() const;
    std::size_t hamsters() const;
    // Registered trigger volumes: every leaf's, every mouth and the opponents' detectors.
    std::size_t volumes() const;
    // Exact shape tests of the last physics step (those the broad phase let through).
    std::size_t pairTests() const;
    // Sum of the hamsters' scores: proof that the race is being eaten, not just moved.
    long long totalScore() const;
    bool countdownOver() const;

private:
    RaceWorkloadSize size_;
    std::filesystem::path assets_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<AutoplayBot> bot_;
    std::string error_;
    // Found once the race has been set up; the search walks the whole scene.
    mutable std::vector<VineController*> conveyors_;
    const std::vector<VineController*>& conveyors() const;
};

}  // namespace munch
