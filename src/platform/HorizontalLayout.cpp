#include "platform/HorizontalLayout.h"

#include "platform/SceneObject.h"
#include "platform/UI.h"

namespace munch {

void HorizontalLayout::Arrange() {
    // Found once: placing a rectangle changes no child's activity or components.
    std::vector<UIRect*>& rects = rects_;
    rects.clear();
    float total = 0.0f;
    for (const auto& child : node().childObjects()) {
        if (!child->activeSelf()) continue;
        if (UIRect* rect = child->GetComponent<UIRect>()) {
            total += rect->sizeDelta.x;
            rects.push_back(rect);
        }
    }
    if (rects.empty()) return;
    total += spacing * static_cast<float>(static_cast<int>(rects.size()) - 1);
    float left = -0.5f * total;
    for (UIRect* rect : rects) {
        // Centre-anchored, so the row stays centred in the parent whatever its size.
        rect->anchorMin = rect->anchorMax = {0.5f, 0.5f};
        const float x = left + rect->pivot.x * rect->sizeDelta.x;
        // Mirrored about the parent's centre, a card's pivot keeps its own side of the card.
        rect->anchoredPosition = {
            reverseArrangement ? -x + (2.0f * rect->pivot.x - 1.0f) * rect->sizeDelta.x : x, 0.0f};
        left += rect->sizeDelta.x + spacing;
    }
}

}  // namespace munch
