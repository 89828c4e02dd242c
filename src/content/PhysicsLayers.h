// The physics layers of the race: which trigger volumes may meet which.
#pragma once

#include <cstdint>

namespace munch::layers {

// Leaves never test against each other or against the hamsters' bodies: hundreds of them ride the
// conveyors, and the only meetings that mean anything are a leaf with a mouth or with a detector.
inline constexpr uint32_t kLeaf = 1u << 1;
inline constexpr uint32_t kEatVolume = 1u << 2;
inline constexpr uint32_t kFoodDetector = 1u << 3;

inline constexpr uint32_t kLeafMeets = kEatVolume | kFoodDetector;
inline constexpr uint32_t kEatVolumeMeets = kLeaf;
inline constexpr uint32_t kFoodDetectorMeets = kLeaf;

}  // namespace munch::layers
