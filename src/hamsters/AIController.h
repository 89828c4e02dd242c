// An opponent hamster: bites towards a detector's side with a fixed probability.
#pragma once

#include "hamsters/Character.h"
#include "platform/Math.h"
#include "shared/FoodTypes.h"

namespace munch {

class LaneSwitcher;

class AIController : public Character {
    MUNCH_COMPONENT(AIController)
public:
    Ref<LaneSwitcher> laneSwitcher;
    float difficulty = 0.25f;

    void OnFirstFrame() override;
    void FoundFood(const Vec3& localPos, FoodType foodType);
};

}  // namespace munch
