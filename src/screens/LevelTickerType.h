// How one entry of the level panel marks its level: played, being played, or still ahead.
#pragma once

#include <cstdint>

namespace munch {

// Scenes store it as a plain int, so values outside the three named ones can reach the code.
enum class LevelTickerType : int32_t {
    Complete = 0,
    Inprogress = 1,
    Incomplete = 2,
};

}  // namespace munch
