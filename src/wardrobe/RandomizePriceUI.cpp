#include "wardrobe/RandomizePriceUI.h"

#include <string>

#include "hamsters/PlayerController.h"
#include "wardrobe/CoinManager.h"

namespace munch {

void RandomizePriceUI::OnActivate() {
    subscriptions_.Subscribe(PlayerController::OnRandomizePriceUpdate, this,
                             &RandomizePriceUI::OnRandomizePriceUpdateListener);
}

void RandomizePriceUI::OnRandomizePriceUpdateListener(int32_t price) {
    // Only ever switched off here; the scene decides how the button starts out.
    if (CoinManager::coinCount() < price && purchaseButton) purchaseButton->interactable = false;
    if (coinText) coinText->text = price <= 0 ? std::string("FREE") : std::to_string(price);
}

}  // namespace munch
