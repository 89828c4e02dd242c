// Reports a contact of its trigger volume with a finish line.
#pragma once

#include "platform/Component.h"

namespace munch {

class FinishController : public Component {
    MUNCH_COMPONENT(FinishController)
public:
    void OnTriggerEntry(TriggerVolume& other) override;
};

}  // namespace munch
