#include "wardrobe/CoinManager.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/Prefs.h"

namespace munch {

namespace {
constexpr const char* kCoinCountKey = "coinCount";
}

// A hand-edited or old store may hold a negative purse; the game never makes one, and reads it as empty.
int32_t CoinManager::coinCount() {
    return std::max<int32_t>(Engine::Get().prefs().GetInt(kCoinCountKey, 0), 0);
}

void CoinManager::coinCount(int32_t value) {
    OnUpdateCoinEvent.Raise(value);
    Engine::Get().prefs().SetInt(kCoinCountKey, value);
}

}  // namespace munch
