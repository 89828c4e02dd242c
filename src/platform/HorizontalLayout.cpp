#include "platform/HorizontalLayout.h"

#include "platform/SceneObject.h"
#include "platform/UI.h"

namespace munch {

void HorizontalLayout::Arrange() {
    const auto& children = node().childObjects();
    float total = 0.0f;
    int count = 0;
    for (const auto& child : children) {
        if (!child->activeSelf()) continue;
        if (const UIRect* rect = child->GetComponent<UIRect>()) {
            total += rect->sizeDelta.x;
            ++count;
        }
    }
    if (count == 0) return;
    total += spacing * static_cast<float>(count - 1);
    float left = -0.5f * total;
    for (const auto& child : children) {
        if (!child->activeSelf()) continue;
        UIRect* rect = child->GetComponent<UIRect>();
        if (!rect) continue;
        // Centre-anchored, so the row stays centred in the parent whatever its size.
        rect->anchorMin = rect->anchorMax = {0.5f, 0.5f};
        const float x = left + rect->pivot.x * rect->sizeDelta.x;
        // Mirrored about the parent's centre, a card's pivot keeps its own side of the card.
        rect->anchoredPosition = {reverseArrangement ? -x + (2.0f * rect->pivot.x - 1.0f) * rect->sizeDelta.x : x,
                                  0.0f};
        left += rect->sizeDelta.x + spacing;
    }
}

}  // namespace munch
