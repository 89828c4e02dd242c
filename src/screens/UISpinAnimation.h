// The settings button's spin: called on every toggle of the settings drawer, it has no motion yet.
#pragma once

#include "screens/UIAnimation.h"

namespace munch {

class UISpinAnimation : public UIAnimation {
    MUNCH_COMPONENT(UISpinAnimation)
public:
    void Spin();
};

}  // namespace munch
