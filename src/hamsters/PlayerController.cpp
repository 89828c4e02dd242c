#include "hamsters/PlayerController.h"

#include <algorithm>
#include <cmath>

#include "hamsters/LaneSwitcher.h"
#include "platform/Engine.h"
#include "platform/Haptics.h"
#include "platform/Prefs.h"
#include "shared/HamsterEvents.h"
#include "shared/StoredSettings.h"
#include "wardrobe/CoinManager.h"
#include "wardrobe/HamsterAccessoryManager.h"
#include "wardrobe/StoredColor.h"

namespace munch {

namespace {

constexpr const char* kTimesPurchasedKey = "timesPurchasedRandomize";
constexpr const char* kClothIndexKey = "ClothIndex";
constexpr const char* kHatIndexKey = "HatIndex";
const std::string kClothColorKey = "ClothColor";
const Color kOpaqueBlack{0.0f, 0.0f, 0.0f, 1.0f};
constexpr int kBitePulseMilliseconds = 50;

// Truncates towards zero and saturates; infinity and NaN give a result below one coin, so they are free.
int32_t PriceToInt(float p) {
    if (std::isnan(p) || std::isinf(p)) return 0;
    if (p >= 2147483648.0f) return INT32_MAX;
    if (p <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(p);
}

// Two's-complement wrap instead of overflow: the purse is a plain 32-bit int in the store.
int32_t WrappingAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

// A negative count (only a hand-edited store has one) reads as no purchase yet.
int32_t PlayerController::timesPurchasedRandomize() {
    return std::max<int32_t>(Engine::Get().prefs().GetInt(kTimesPurchasedKey, 0), 0);
}
void PlayerController::timesPurchasedRandomize(int32_t value) {
    Engine::Get().prefs().SetInt(kTimesPurchasedKey, value);
}
int32_t PlayerController::ClothIndex() {
    return Engine::Get().prefs().GetInt(kClothIndexKey, 0);
}
void PlayerController::ClothIndex(int32_t value) {
    Engine::Get().prefs().SetInt(kClothIndexKey, value);
}
int32_t PlayerController::HatIndex() {
    return Engine::Get().prefs().GetInt(kHatIndexKey, 0);
}
void PlayerController::HatIndex(int32_t value) {
    Engine::Get().prefs().SetInt(kHatIndexKey, value);
}
Color PlayerController::ClothColor() {
    return StoredColor::Get(kClothColorKey, kOpaqueBlack);
}
void PlayerController::ClothColor(const Color& value) {
    StoredColor::Set(kClothColorKey, value);
}

void PlayerController::OnFirstFrame() {
    Character::OnFirstFrame();
    if (hamsterAccessoryManager) {
        hamsterAccessoryManager->EquipCloths(ClothIndex());
        hamsterAccessoryManager->EquipHat(HatIndex());
        // After the cloth: whether the colour takes depends on which cloth is worn.
        hamsterAccessoryManager->EquipClothColor(ClothColor());
    }
    OnRandomizePriceUpdate.Raise(RandomizeEquipPrice());
    Engine::Get().haptics().Initialize();
}

void PlayerController::OnActivate() {
    Character::OnActivate();
    subscriptions_.Subscribe(GameplayButtonsEvents::OnGameplayButtonPush, this,
                             &PlayerController::GameplayButtonListener);
    subscriptions_.Subscribe(EatControllerEvents::OnEatEvent, this, &PlayerController::OnEatEventListener);
}

void PlayerController::GameplayButtonListener(GameplayControlButton button) {
    if (!laneSwitcher) return;
    if (button == GameplayControlButton::RightButton)
        laneSwitcher->MoveRight();
    else if (button == GameplayControlButton::LeftButton)
        laneSwitcher->MoveLeft();
}

void PlayerController::OnEatEventListener(Character* character, FoodAttributes foodAttributes) {
    // Every hamster's bites come through here; only the player's pay.
    if (character != this) return;
    // A full purse stays full: wrapping round would turn the biggest purse into an empty one. A food
    // that costs coins takes them down to an empty purse, never into debt.
    const int64_t purse = static_cast<int64_t>(CoinManager::coinCount()) + foodAttributes.foodCoinCount;
    CoinManager::coinCount(static_cast<int32_t>(std::clamp<int64_t>(purse, 0, INT32_MAX)));
    if (SettingsWidgetSettings::isVibrateActive()) Engine::Get().haptics().Pulse(kBitePulseMilliseconds);
}

int32_t PlayerController::RandomizeEquipPrice() const {
    const float t = static_cast<float>(timesPurchasedRandomize()) / 100.0f;
    const float f = randomizePriceCurve.Evaluate(t);
    const float p = f * static_cast<float>(RandomizeEquipPriceMax);
    const int32_t price = PriceToInt(p);
    // Less than one coin is a gift; anything more costs at least the floor.
    if (price <= 0) return 0;
    return std::max(price, RandomizeEquipPriceMin);
}

void PlayerController::RandomizeEquipment() {
    const int32_t price = RandomizeEquipPrice();
    if (CoinManager::coinCount() < price) return;
    if (changeEquipFX) changeEquipFX->Play();
    if (hamsterAccessoryManager) {
        ClothIndex(hamsterAccessoryManager->RandomizeCloths());
        HatIndex(hamsterAccessoryManager->RandomizeHats());
        ClothColor(hamsterAccessoryManager->RandomizeClothColors());
    }
    CoinManager::coinCount(WrappingAdd(CoinManager::coinCount(), -price));
    // The count only grows, and stays at the largest int: wrapping round would make prices start over.
    const int32_t bought = timesPurchasedRandomize();
    timesPurchasedRandomize(bought == INT32_MAX ? bought : bought + 1);
    OnRandomizePriceUpdate.Raise(RandomizeEquipPrice());
}

}  // namespace munch
