// The screen-element slide built on UIAnimation: same moves as UISlideAnimation, timed by animationTimeBase.
#pragma once

#include "platform/Math.h"
#include "screens/SlideType.h"
#include "screens/UIAnimation.h"

namespace munch {

class UISlideAnimation_Screen : public UIAnimation {
    MUNCH_COMPONENT(UISlideAnimation_Screen)
public:
    SlideType slideType = SlideType::RightSlideIn;
    bool slideOnEnable = true;
    bool slideOutDisable = true;
    Vec2 origPos{0.0f};

    void OnCreate() override;
    void OnActivate() override;

    void SlideIn();
    // Bound to controls in the scenes.
    void SlideOut();
};

}  // namespace munch
