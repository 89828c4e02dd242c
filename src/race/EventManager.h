// The two race-end events that the camera and the cutout overlay hand on to each other.
#pragma once

#include "platform/Component.h"
#include "platform/Event.h"

namespace munch {

class EventManager : public Component {
    MUNCH_COMPONENT(EventManager)
public:
    static inline Event<> OnGameEndBoosterEnd;
    static inline Event<> OnAdmirationModeEnd;

    static void TriggerOnWinnerBoostEnd();
    static void TriggerOnAdmirationModeEnd();
};

}  // namespace munch
