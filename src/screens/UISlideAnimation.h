// Slides a screen element in from one side when it is activated, and back out towards that side on demand.
#pragma once

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/UI.h"
#include "screens/SlideType.h"

namespace munch {

class UISlideAnimation : public Component {
    MUNCH_COMPONENT(UISlideAnimation)
public:
    SlideType slideType = SlideType::RightSlideIn;
    float slideTime = 0.5f;
    bool slideOnEnable = true;
    bool slideOutDisable = true;
    Ref<UIRect> rect;
    Vec2 origPos{0.0f};

    void OnCreate() override;
    void OnActivate() override;

    void Slide();
    void SlideOut();
};

}  // namespace munch
