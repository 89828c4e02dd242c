// The one global random generator: seedable, identical on every platform.
#pragma once

#include <array>
#include <cstdint>

#include "platform/Math.h"

namespace munch {

class RandomGenerator {
public:
    explicit RandomGenerator(uint32_t seed = 0x5eed1234u) { Seed(seed); }
    void Seed(uint32_t seed);
    uint32_t NextU32();
    // [a, b) with b excluded; a when b <= a.
    int32_t Range(int32_t a, int32_t b);
    // [0, 1], both ends included.
    float Value();
    // [a, b] for floats.
    float Range(float a, float b) { return a + (b - a) * Value(); }
    // The whole state, for traces that compare runs.
    std::array<uint32_t, 4> state() const { return {s_[0], s_[1], s_[2], s_[3]}; }

private:
    // xoshiro128**: small state, fast, and fully specified, so runs replay on any target.
    uint32_t s_[4];
};

// What the game's components call.
class Random {
public:
    static int32_t Range(int32_t a, int32_t b);
    static float Range(float a, float b);
    static float value();
    // Hue, saturation and value uniform in [0, 1], alpha 1.
    static Color ColorHSV();
    static void InitState(uint32_t seed);
};

}  // namespace munch
