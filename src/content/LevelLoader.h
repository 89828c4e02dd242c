// Reads the level files and their play order, checking every field before the game may start.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "shared/LevelDataSO.h"

namespace munch {

class LeafParent;
class Vine;

// The templates a level file may name.
struct LevelTemplates {
    std::map<std::string, Ref<LeafParent>> leaves;
    std::map<std::string, Ref<Vine>> vines;
};

// What went wrong, naming the file and the field.
struct ContentError {
    std::string file;
    std::string field;
    std::string problem;
    std::string Message() const;
};

struct LevelSet {
    std::vector<std::shared_ptr<const LevelDataSO>> levels;
};

class LevelLoader {
public:
    // Upper bounds that keep a typo from building a race the machine cannot run.
    static constexpr int32_t kMaxVines = 256;
    static constexpr int32_t kMaxLeavesPerVine = 64;
    static constexpr int32_t kMaxTargetScore = 1000000;
    static constexpr int32_t kMaxPriority = 1000000;
    static constexpr float kMaxSpeed = 1000.0f;
    // A race must be able to end. The conveyor never slower than this (units a second): at 0 nothing
    // comes past, so nothing is eaten and no hamster ever reaches the target.
    static constexpr float kMinSpeed = 0.1f;
    // A hamster that ate every scoring leaf at the slowest point of the speed curve reaches the target
    // within this; a level that needs longer is a typo (the shipped levels need well under a minute).
    static constexpr float kMaxRaceSeconds = 600.0f;
    // The speed curve runs over the race's progress (real seconds since the race's start over the
    // level's length: 1 once that length has passed, more in a longer race) and scales maxSpeed: a
    // factor past 100 or a slope past 1000 per level length is a typo, not a design.
    static constexpr float kMaxSpeedFactor = 100.0f;
    static constexpr float kMaxSpeedSlope = 1000.0f;
    static constexpr std::size_t kMaxLevels = 1000;
    static constexpr std::uintmax_t kMaxFileBytes = 1u << 20;

    // Reads `levelsDir`/levels.json, then every level file it lists, in that order.
    // On failure `error` says which file and field, and the result is empty.
    static bool Load(const std::filesystem::path& levelsDir, const LevelTemplates& templates, LevelSet& out,
                     ContentError& error);
    // One level file's text (for tests and tools).
    static bool Parse(const std::string& fileLabel, const std::string& text, const LevelTemplates& templates,
                      LevelDataSO& out, ContentError& error);
};

}  // namespace munch
