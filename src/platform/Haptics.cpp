#include "platform/Haptics.h"

namespace munch {

void Haptics::Initialize() {
    ++initializeCount_;
}

void Haptics::Pulse(int milliseconds) {
    ++pulseCount_;
    // A pulse of no length is still a request the game made, but there is nothing to play.
    if (milliseconds > 0 && device_) device_(milliseconds);
}

}  // namespace munch
