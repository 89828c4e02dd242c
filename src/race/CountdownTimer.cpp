#include "race/CountdownTimer.h"

namespace munch {

void CountdownTimer::OnFirstFrame() {
    counter = countDownNumber;
    StartSequence(Countdown());
}

// Game seconds, not real ones: a paused game must hold the countdown too.
Sequence CountdownTimer::Countdown() {
    for (;;) {
        if (counter <= 0) {
            if (!OnCountdownEnd.empty()) OnCountdownEnd.Raise();
            co_return;
        }
        if (!OnCountdownTick.empty()) OnCountdownTick.Raise(counter);
        --counter;
        co_await WaitForSeconds(1.0);
    }
}

}  // namespace munch
