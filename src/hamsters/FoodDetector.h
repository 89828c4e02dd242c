// A trigger volume on an opponent's side lane that reports each passing food item.
#pragma once

#include "platform/Component.h"

namespace munch {

class AIController;

class FoodDetector : public Component {
    MUNCH_COMPONENT(FoodDetector)
public:
    Ref<AIController> aiController;
    void OnTriggerEntry(TriggerVolume& other) override;
};

}  // namespace munch
