#include "wardrobe/CoinUI.h"

#include <string>

#include "shared/WardrobeEvents.h"
#include "wardrobe/CoinManager.h"

namespace munch {

void CoinUI::OnCreate() {
    Show(CoinManager::coinCount());
}

void CoinUI::OnActivate() {
    subscriptions_.Subscribe(CoinManagerEvents::OnUpdateCoinEvent, this, &CoinUI::OnUpdateCoinListener);
}

// The event carries the new count: the store still holds the old one while it is raised.
void CoinUI::OnUpdateCoinListener(int32_t newCoinCount) {
    Show(newCoinCount);
}

void CoinUI::Show(int32_t count) {
    if (coinCountText) coinCountText->text = std::to_string(count);
}

}  // namespace munch
