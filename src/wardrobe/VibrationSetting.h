// Reads the stored vibration switch until the settings widget that owns it takes over.
#pragma once

namespace munch {

// The settings widget owns the "Vibration" key; the player's hamster only needs to read it, and reads
// it here so that the wardrobe does not wait on the screens. Point callers at the widget once it exists.
class VibrationSetting {
public:
    // Stored int under "Vibration", 1 when absent; only exactly 1 means on (a stored 2 reads as off).
    static bool isVibrateActive();
};

}  // namespace munch
