// Counts down before the race and announces each number and the end.
#pragma once

#include <cstdint>

#include "platform/Component.h"
#include "platform/ClassEvent.h"

namespace munch {

class CountdownTimer : public Component {
    MUNCH_COMPONENT(CountdownTimer)
public:
    int32_t countDownNumber = 3;
    int32_t counter = 0;

    static inline ClassEvent<int32_t> OnCountdownTick{"CountdownTimer.OnCountdownTick"};
    static inline ClassEvent<> OnCountdownEnd{"CountdownTimer.OnCountdownEnd"};

    void OnFirstFrame() override;

private:
    Sequence Countdown();
};

}  // namespace munch
