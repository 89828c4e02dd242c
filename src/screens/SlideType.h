// The side a sliding screen element enters from and leaves towards, and where that puts it off screen.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/Math.h"

namespace munch {

class UIRect;

// Scenes store it as a plain int, so values outside the four named ones can reach the code.
enum class SlideType : int32_t {
    RightSlideIn = 0,
    LeftSlideIn = 1,
    TopSlideIn = 2,
    BottonSlideIn = 3,
};

// `from` with the coordinate of the entry side pushed a whole screen (in the element's canvas units)
// plus the element's own size away, so that the element is fully out of view wherever it rests. An
// unknown type has no such place.
std::optional<Vec2> SlideOffscreenPosition(SlideType type, Vec2 from, const UIRect& rect);

}  // namespace munch
