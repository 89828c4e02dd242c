#include "hamsters/AIController.h"

#include "hamsters/LaneSwitcher.h"
#include "platform/Random.h"
#include "wardrobe/HamsterAccessoryManager.h"

namespace munch {

void AIController::OnFirstFrame() {
    // Opponents dress at random for every race and are never tinted.
    if (!hamsterAccessoryManager) return;
    hamsterAccessoryManager->RandomizeCloths();
    hamsterAccessoryManager->RandomizeHats();
}

void AIController::FoundFood(const Vec3& localPos, FoodType foodType) {
    // Opponents never bite into a stun, and decide so before drawing.
    if (foodType == FoodType::StunEffect) return;
    if (Random::value() >= difficulty) return;
    if (!laneSwitcher) return;
    // Detectors and the lane switcher share a parent, so their local x tells the side.
    const float dx = localPos.x - laneSwitcher->node().localPosition().x;
    if (dx > 0.0f)
        laneSwitcher->MoveRight();
    else if (dx < 0.0f)
        laneSwitcher->MoveLeft();
}

}  // namespace munch
