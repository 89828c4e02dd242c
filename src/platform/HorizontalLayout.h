// Lays out the UI rectangles of its children in a centred row, in sibling order (left to right, or right
// to left when reversed).
#pragma once

#include <vector>

#include "platform/Component.h"
#include "platform/ResetOnCopy.h"

namespace munch {

class UIRect;

class HorizontalLayout : public Component {
    MUNCH_COMPONENT(HorizontalLayout)
public:
    // Canvas units between neighbours.
    float spacing = 16.0f;
    // The first sibling on the right: for a row that must read like a view where +x points left.
    bool reverseArrangement = false;

    // Places the children now; also done every frame, so reordering or adding children shows at once.
    void Arrange();
    void OnFrame() override { Arrange(); }

private:
    // The rectangles of the active children, found once per arrangement; kept for its room.
    ResetOnCopy<std::vector<UIRect*>> rects_;
};

}  // namespace munch
