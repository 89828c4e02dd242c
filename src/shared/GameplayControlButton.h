// Which of the two race buttons was pushed.
#pragma once

#include <cstdint>

namespace munch {

enum class GameplayControlButton : int32_t { LeftButton = 0, RightButton = 1 };

}  // namespace munch
