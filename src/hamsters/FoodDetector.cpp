#include "hamsters/FoodDetector.h"

#include "hamsters/AIController.h"
#include "platform/Physics.h"
#include "vines/Food.h"

namespace munch {

void FoodDetector::OnTriggerEntry(TriggerVolume& other) {
    const Food* food = other.sceneObject().GetComponent<Food>();
    if (!food || !aiController) return;
    // The detector's own place, not the food's: it stands for the lane it watches.
    aiController->FoundFood(node().localPosition(), food->GetFoodType());
}

}  // namespace munch
