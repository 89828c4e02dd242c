// Counts down before the race and announces each number and the end.
#pragma once

#include <cstdint>

#include "platform/Component.h"
#include "shared/RaceEvents.h"

namespace munch {

class CountdownTimer : public Component, public CountdownTimerEvents {
    MUNCH_COMPONENT(CountdownTimer)
public:
    int32_t countDownNumber = 3;
    int32_t counter = 0;

    void OnFirstFrame() override;

private:
    Sequence Countdown();
};

}  // namespace munch
