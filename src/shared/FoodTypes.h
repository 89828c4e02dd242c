// What a food item gives when eaten, its kind, and the interface of anything edible.
#pragma once

#include <cstdint>
#include <utility>

namespace munch {

class Node;

enum class FoodType : int32_t { Normal = 0, SpeedBoost = 1, StunEffect = 2 };

struct FoodAttributes {
    int32_t foodScoreCount = 0;
    int32_t foodCoinCount = 0;
    float foodEffectDuration = 0.0f;
    float animSpeedModifier = 1.0f;
};

class IEatable {
public:
    virtual ~IEatable() = default;
    // Eaten by the hamster whose root node is `eaterTransform`: what it gives, and its kind.
    virtual std::pair<FoodAttributes, FoodType> Eat(Node& eaterTransform) = 0;
};

}  // namespace munch
