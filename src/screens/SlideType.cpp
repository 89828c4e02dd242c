#include "screens/SlideType.h"

#include "platform/Input.h"
#include "platform/UI.h"

namespace munch {

std::optional<Vec2> SlideOffscreenPosition(SlideType type, Vec2 from, const UIRect& rect) {
    // Screen pixels and canvas units are treated as one: on a scaled canvas this overshoots or falls
    // short a little, which only changes how far outside the screen the element waits.
    const Vec2 size = rect.size();
    const float w = Screen::width() + size.x;
    const float h = Screen::height() + size.y;
    switch (type) {
        case SlideType::RightSlideIn:
            return Vec2{w, from.y};
        case SlideType::LeftSlideIn:
            return Vec2{-w, from.y};
        case SlideType::TopSlideIn:
            return Vec2{from.x, h};
        case SlideType::BottonSlideIn:
            return Vec2{from.x, -h};
    }
    return std::nullopt;
}

}  // namespace munch
