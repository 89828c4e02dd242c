#include "screens/SlideType.h"

#include "platform/Input.h"
#include "platform/UI.h"

namespace munch {

std::optional<Vec2> SlideOffscreenPosition(SlideType type, Vec2 from, const UIRect& rect) {
    // The screen in the element's canvas units, which are screen pixels only on a canvas of scale 1
    // (or with no canvas at all).
    Vec2 screen{Screen::width(), Screen::height()};
    if (const Canvas* canvas = rect.canvas(); canvas && canvas->isScreenSpace())
        screen = canvas->CanvasSize();
    const Vec2 size = rect.size();
    const float w = screen.x + size.x;
    const float h = screen.y + size.y;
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
