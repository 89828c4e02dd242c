// The player's hamster: turns button pushes into leans, earns coins, wears and buys outfits.
#pragma once

#include <cstdint>

#include "hamsters/Character.h"
#include "platform/Curve.h"
#include "platform/Math.h"
#include "shared/FoodTypes.h"
#include "shared/GameplayControlButton.h"
#include "shared/HamsterEvents.h"

namespace munch {

class LaneSwitcher;

class PlayerController : public Character, public PlayerControllerEvents {
    MUNCH_COMPONENT(PlayerController)
public:
    Ref<LaneSwitcher> laneSwitcher;
    Ref<ParticleEffect> changeEquipFX;
    int32_t RandomizeEquipPriceMax = 1000;
    int32_t RandomizeEquipPriceMin = 50;
    AnimationCurve randomizePriceCurve;

    // Stored settings: each get reads the preference store, each set writes it at once.
    static int32_t timesPurchasedRandomize();  // "timesPurchasedRandomize", 0 when absent
    static void timesPurchasedRandomize(int32_t value);
    static int32_t ClothIndex();  // "ClothIndex", 0 when absent
    static void ClothIndex(int32_t value);
    static int32_t HatIndex();  // "HatIndex", 0 when absent
    static void HatIndex(int32_t value);
    static Color ClothColor();  // "ClothColor", opaque black when absent
    static void ClothColor(const Color& value);

    void OnFirstFrame() override;
    void OnActivate() override;

    void GameplayButtonListener(GameplayControlButton button);
    void OnEatEventListener(Character* character, FoodAttributes foodAttributes);
    // Bound to the purchase button in the scene.
    void RandomizeEquipment();

private:
    // The price of the next random outfit; 0 means free.
    int32_t RandomizeEquipPrice() const;
};

}  // namespace munch
