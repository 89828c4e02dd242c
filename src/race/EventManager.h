// The two race-end events that the camera and the cutout overlay hand on to each other.
#pragma once

#include "platform/Component.h"
#include "platform/ClassEvent.h"

namespace munch {

class EventManager : public Component {
    MUNCH_COMPONENT(EventManager)
public:
    static inline ClassEvent<> OnGameEndBoosterEnd{"EventManager.OnGameEndBoosterEnd"};
    static inline ClassEvent<> OnAdmirationModeEnd{"EventManager.OnAdmirationModeEnd"};

    static void TriggerOnWinnerBoostEnd();
    static void TriggerOnAdmirationModeEnd();
};

}  // namespace munch
