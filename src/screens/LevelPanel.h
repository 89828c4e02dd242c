// The start menu's page of consecutive level numbers around the current level.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Component.h"

namespace munch {

class LevelTicker;

class LevelPanel : public Component {
    MUNCH_COMPONENT(LevelPanel)
public:
    // Left to right, as shown.
    std::vector<Ref<LevelTicker>> levelTickers;
    int32_t levelTickerCount = 0;
    // One-based, as the player reads it.
    int32_t currentLevel = 0;

    void OnFirstFrame() override;
};

}  // namespace munch
