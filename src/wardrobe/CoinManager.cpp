#include "wardrobe/CoinManager.h"

#include "platform/Engine.h"
#include "platform/Prefs.h"

namespace munch {

namespace {
constexpr const char* kCoinCountKey = "coinCount";
}

int32_t CoinManager::coinCount() {
    return Engine::Get().prefs().GetInt(kCoinCountKey, 0);
}

void CoinManager::coinCount(int32_t value) {
    OnUpdateCoinEvent.Raise(value);
    Engine::Get().prefs().SetInt(kCoinCountKey, value);
}

}  // namespace munch
