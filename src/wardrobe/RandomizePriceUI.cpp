#include "wardrobe/RandomizePriceUI.h"

#include <string>

#include "shared/HamsterEvents.h"
#include "wardrobe/CoinManager.h"

namespace munch {

void RandomizePriceUI::OnActivate() {
    subscriptions_.Subscribe(PlayerControllerEvents::OnRandomizePriceUpdate, this,
                             &RandomizePriceUI::OnRandomizePriceUpdateListener);
}

// A purse equal to the price is enough: at 100 coins a price of 100 leaves the button alone, 101
// switches it off.
void RandomizePriceUI::OnRandomizePriceUpdateListener(int32_t price) {
    // Only ever switched off here; the scene decides how the button starts out.
    if (CoinManager::coinCount() < price && purchaseButton) purchaseButton->interactable = false;
    // Zero and negative prices both read FREE.
    if (coinText) coinText->text = price <= 0 ? std::string("FREE") : std::to_string(price);
}

}  // namespace munch
