// A hamster's events, apart from the components that raise them. The eat controller's are members of
// every hamster's eat controller, so they sit in its base: a conveyor refers to that base and joins
// its hamster's lists without the eating's whole header.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ClassEvent.h"
#include "platform/Component.h"
#include "platform/Event.h"
#include "shared/FoodTypes.h"
#include "shared/GameplayControlButton.h"

namespace munch {

class Character;
class Node;

class EatControllerEvents : public Component {
public:
    static inline ClassEvent<Character*, FoodAttributes> OnEatEvent{"EatController.OnEatEvent"};
    Event<float> OnAnimSpeedModifier;
    Event<bool> StunEventLocal;
    // Declared for the conveyor and the lane gate; the eating never raises it.
    Event<bool> EatEventLocal;
};

struct RankingTowerEvents {
    static inline ClassEvent<const std::vector<Node*>&> OnRankingTowerEnable{
        "RankingTower.OnRankingTowerEnable"};
};

struct PlayerControllerEvents {
    static inline ClassEvent<int32_t> OnRandomizePriceUpdate{"PlayerController.OnRandomizePriceUpdate"};
};

struct GameplayButtonsEvents {
    static inline CallbackList<GameplayControlButton> OnGameplayButtonPush;
};

}  // namespace munch
