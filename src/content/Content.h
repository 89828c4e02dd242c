// The game's content entry point: builds the templates, loads the levels and registers the scenes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "content/LevelLoader.h"

namespace munch {

class Engine;

struct ContentOptions {
    // The game's assets folder: the one that holds levels/.
    std::filesystem::path assetsDir;
    // Opponents in a race, one per spawn point beside the player. The game races three; more (up to
    // kMaxRaceOpponents) is for measuring how the race scales.
    int raceOpponents = 3;
    // When set, receives the number of levels loaded.
    std::size_t* levelCount = nullptr;
};

inline constexpr int kMaxRaceOpponents = 1024;

// Build indices of the scenes, in the order the game moves through them.
inline constexpr int kSplashScene = 0;
inline constexpr int kStartMenuScene = 1;
inline constexpr int kRaceScene = 2;

// The template store's names of the templates a level or a scene refers to.
inline constexpr const char* kVineTemplate = "Vine";
inline constexpr const char* kOpponentTemplate = "Opponent";
inline constexpr const char* kScorecardTemplate = "Scorecard";
inline constexpr const char* kPlayerName = "Player";

// Nothing is registered when a level file is broken: the error names the file and the field, and the
// caller stops before anything could write the player's store.
std::optional<ContentError> RegisterContent(Engine& engine, const ContentOptions& options);

}  // namespace munch
