// The game's only log: error lines on stderr, for stored values that cannot be read.
#pragma once

#include <string_view>

namespace munch {

// One line on stderr. Kept to this one function so that nothing else in the game starts logging.
void LogError(std::string_view message);

}  // namespace munch
