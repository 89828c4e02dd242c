// Stands in for the haptics package: an initialisation and short vibration pulses.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace munch {

// Counts what the game asks for, so tests and headless runs can see it, and passes each pulse on to the
// device the backend installs (a gamepad rumble, a phone's vibrator). Without a device it only counts.
class Haptics {
public:
    using Device = std::function<void(int milliseconds)>;

    void SetDevice(Device device) { device_ = std::move(device); }
    bool hasDevice() const { return static_cast<bool>(device_); }

    void Initialize();
    // 50 ms is the short pop the game gives on every bite.
    void Pulse(int milliseconds = 50);

    bool initialized() const { return initializeCount_ > 0; }
    int32_t initializeCount() const { return initializeCount_; }
    int32_t pulseCount() const { return pulseCount_; }

private:
    Device device_;
    int32_t initializeCount_ = 0;
    int32_t pulseCount_ = 0;
};

}  // namespace munch
