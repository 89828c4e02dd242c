#include "support/RaceWorkload.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <system_error>
#include <vector>

#include "app/AutoplayBot.h"
#include "content/Content.h"
#include "hamsters/Character.h"
#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/Scene.h"
#include "race/ScoreManager.h"
#include "vines/Vine.h"
#include "vines/VineController.h"

#ifndef MUNCH_SOURCE_ASSETS
#define MUNCH_SOURCE_ASSETS ""
#endif

namespace munch {

namespace fs = std::filesystem;

namespace {

// The one level of the workload: plain leaves only (no boost to change the conveyor speed, no stun to
// hold a hamster still), a flat speed curve, and a target no hamster reaches in a measured run, so the
// race never ends. The loader refuses a target out of reach in 10 minutes even eating every scoring
// leaf (about 83 points a minute here), so the target stays under that: 800 points, against the few
// dozen a hamster can make in the half minute a run lasts.
std::string LevelJson(const RaceWorkloadSize& size) {
    std::string text = R"({
  "name": "workload",
  "vinePrefab": "Vine",
  "vineCount": )" + std::to_string(size.vinesPerConveyor) +
                       R"(,
  "leavesPerVine": )" + std::to_string(size.leavesPerVine) +
                       R"(,
  "leaves": [{"template": "LeafNormal", "spawnPriority": 10}],
  "speedOverLevelDuration": {"keys": [
    {"time": 0, "value": )" +
                       std::to_string(workload::kCurveValue) +
                       R"(, "in": 0.0, "out": 0.0},
    {"time": 1, "value": )" +
                       std::to_string(workload::kCurveValue) +
                       R"(, "in": 0.0, "out": 0.0}]},
  "maxSpeed": )" + std::to_string(workload::kMaxSpeed) +
                       R"(,
  "targetScore": 800
}
)";
    return text;
}

bool WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// Only picks the path; the constructor creates it. The process id separates concurrent runs and
// the counter separates workloads within one run: the second in process 4242 gets
// munch-workload-4242-1.
fs::path FreshAssetsDir() {
    static std::atomic<int> counter{0};
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    return base / ("munch-workload-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

}  // namespace

RaceWorkload::RaceWorkload(RaceWorkloadSize size, uint32_t seed) : size_(size) {
    // Clamped before the level is written and the opponents are counted, so size() reports what
    // was really built: asking for 0 hamsters gives 1 hamster and no opponents.
    size_.hamsters = std::max(size_.hamsters, 1);
    size_.vinesPerConveyor = std::max(size_.vinesPerConveyor, 0);
    size_.leavesPerVine = std::max(size_.leavesPerVine, 0);

    assets_ = FreshAssetsDir();
    std::error_code ec;
    fs::create_directories(assets_ / "levels", ec);
    if (ec || !WriteFile(assets_ / "levels" / "levels.json", R"({"levels": ["workload.json"]})") ||
        !WriteFile(assets_ / "levels" / "workload.json", LevelJson(size_))) {
        error_ = "cannot write the workload's level under " + assets_.string();
        return;
    }

    EngineConfig config;
    config.seed = seed;  // no data directory: the store stays in memory
    engine_ = std::make_unique<Engine>(config);
    ContentOptions options{assets_};
    // The player takes one of the places: 4 hamsters means 3 opponents.
    options.raceOpponents = size_.hamsters - 1;
    if (const auto problem = RegisterContent(*engine_, options)) {
        error_ = problem->Message();
        // From here the engine exists but bot_ stays null and no scene is loaded.
        return;
    }
    bot_ = std::make_unique<AutoplayBot>();
    engine_->scenes().LoadScene(kRaceScene);
}

RaceWorkload::~RaceWorkload() {
    // Members are destroyed only after this body, so the resets end the bot and then the engine
    // before the asset folder is deleted.
    bot_.reset();
    engine_.reset();
    std::error_code ec;
    if (!assets_.empty()) fs::remove_all(assets_, ec);
}

void RaceWorkload::Frame() {
    if (!engine_) return;
    engine_->Step(workload::kFrame);
    if (bot_) bot_->AfterFrame(*engine_);
}

double RaceWorkload::FrameTimed() {
    if (!engine_) return 0.0;
    // A steady clock, so an adjustment of the system time cannot distort the measured frame.
    const auto start = std::chrono::steady_clock::now();
    engine_->Step(workload::kFrame);
    const auto end = std::chrono::steady_clock::now();
    if (bot_) bot_->AfterFrame(*engine_);
    return std::chrono::duration<double>(end - start).count();
}

void RaceWorkload::FirstFrame() {
    Frame();
}

bool RaceWorkload::RunUntilSteady(double warmUpSeconds) {
    if (!ok()) return false;
    // The countdown is three game seconds from the race's first frame; a race that has not started
    // well after that is broken.
    for (int frame = 0; frame < 60 * 30 && !countdownOver(); ++frame) Frame();
    // The loop above gives up after 60 * 30 = 1800 frames, which is 30 game seconds.
    if (!countdownOver()) return false;
    // Adding 0.5 rounds to the nearest frame: 10 s gives 600 even if the division lands just below
    // it.
    const int warmUp = static_cast<int>(warmUpSeconds / workload::kFrame + 0.5);
    for (int frame = 0; frame < warmUp; ++frame) Frame();
    return true;
}

// Fills the cache on the first call after a frame has run. An empty result is not final: the next
// call searches again.
const std::vector<VineController*>& RaceWorkload::conveyors() const {
    // Every hamster of the race has its conveyor from the set-up frame on; the list never changes after.
    if (conveyors_.empty() && engine_ && engine_->time().frameCount > 0)
        conveyors_ = engine_->scenes().FindObjectsOfType<VineController>();
    return conveyors_;
}

// all_of is true for an empty list, so without the empty check a race not yet set up would count
// as started.
bool RaceWorkload::countdownOver() const {
    if (!engine_) return false;
    const std::vector<VineController*>& conveyors = this->conveyors();
    return !conveyors.empty() && std::all_of(conveyors.begin(), conveyors.end(),
                                             [](const VineController* c) { return c->countdownHasEnded; });
}

std::size_t RaceWorkload::leaves() const {
    if (!engine_) return 0;
    std::size_t count = 0;
    for (const VineController* conveyor : conveyors())
        for (const Ref<Vine>& vine : conveyor->spawnedVines)
            if (vine) count += vine->spawnedLeaves.size();
    return count;
}

std::size_t RaceWorkload::hamsters() const {
    return engine_ ? engine_->scenes().FindObjectsOfType<Character>().size() : 0;
}

std::size_t RaceWorkload::volumes() const {
    return engine_ ? engine_->physics().volumeCount() : 0;
}

std::size_t RaceWorkload::pairTests() const {
    return engine_ ? engine_->physics().pairTests() : 0;
}

// Gives 0 while the scene has no ScoreManager.
long long RaceWorkload::totalScore() const {
    if (!engine_) return 0;
    long long total = 0;
    if (const auto* scores = engine_->scenes().FindObjectOfType<ScoreManager>())
        for (const ScoreData& entry : scores->scoreDataList) total += entry.score;
    return total;
}

}  // namespace munch
