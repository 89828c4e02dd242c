// The two race-end events that the camera and the cutout overlay hand on to each other; the events and
// their raising operations live in the family (shared/RaceEvents.h), this is the scene's component.
#pragma once

#include "platform/Component.h"
#include "shared/RaceEvents.h"

namespace munch {

class EventManager : public Component, public EventManagerEvents {
    MUNCH_COMPONENT(EventManager)
};

}  // namespace munch
