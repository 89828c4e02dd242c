// The finish line: announces to every mover that it has been reached.
#pragma once

#include "platform/Component.h"
#include "shared/RaceEvents.h"

namespace munch {

class FinishLine : public Component, public FinishLineEvents {
    MUNCH_COMPONENT(FinishLine)
public:
    void TriggerFinishEvent();
};

}  // namespace munch
