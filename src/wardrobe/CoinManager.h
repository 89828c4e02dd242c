// The player's coin purse in the preference store, and the announcement of every change to it.
#pragma once

#include <cstdint>

#include "platform/Component.h"
#include "shared/WardrobeEvents.h"

namespace munch {

class CoinManager : public Component, public CoinManagerEvents {
    MUNCH_COMPONENT(CoinManager)
public:
    // Stored setting under "coinCount": read on every get, 0 when absent.
    static int32_t coinCount();
    // Announces before storing, so listeners that read coinCount() still see the old count.
    static void coinCount(int32_t value);
};

}  // namespace munch
