// Common ground of the drawer, the screen slide and the spin: a duration and the rectangle they move.
#pragma once

#include "platform/Component.h"
#include "platform/UI.h"

namespace munch {

class UIAnimation : public Component {
    MUNCH_COMPONENT(UIAnimation)
public:
    float animationTimeBase = 1.0f;
    Ref<UIRect> rect;

    void OnCreate() override;
    void OnFirstFrame() override {}
    void OnActivate() override {}
    void OnDeactivate() override {}
};

}  // namespace munch
