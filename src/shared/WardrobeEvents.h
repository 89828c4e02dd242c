// The wardrobe's class-wide event, apart from the coin purse that raises it.
#pragma once

#include <cstdint>

#include "platform/ClassEvent.h"

namespace munch {

struct CoinManagerEvents {
    static inline ClassEvent<int32_t> OnUpdateCoinEvent{"CoinManager.OnUpdateCoinEvent"};
};

}  // namespace munch
