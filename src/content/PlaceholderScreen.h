// Stands in for a screen that is not built yet: moves on to the next scene after a short while.
#pragma once

#include "platform/Component.h"

namespace munch {

class PlaceholderScreen : public Component {
    MUNCH_COMPONENT(PlaceholderScreen)
public:
    int nextScene = -1;
    float delay = 0.0f;

    void OnFirstFrame() override;

private:
    Sequence MoveOn();
};

}  // namespace munch
