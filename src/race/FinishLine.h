// The finish line: announces to every mover that it has been reached.
#pragma once

#include "platform/Component.h"
#include "platform/Event.h"

namespace munch {

class FinishLine : public Component {
    MUNCH_COMPONENT(FinishLine)
public:
    static inline CallbackList<> OnFinishEvent;
    void TriggerFinishEvent();
};

}  // namespace munch
