/*
 * Expands one 32-bit seed into four words of state and steps them with xoshiro128**. Integer and
 * float draws consume that same state, so the order and number of draws decide later results. The
 * static functions forward to the generator the engine holds.
 */
#include "platform/Random.h"

#include "platform/Engine.h"

namespace munch {

namespace {
uint32_t Rotl(uint32_t x, int k) {
    // k must stay within 1 to 31, since a shift by 32 is undefined.
    return (x << k) | (x >> (32 - k));
}
uint32_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}
}  // namespace

void RandomGenerator::Seed(uint32_t seed) {
    uint64_t x = seed;
    for (auto& s : s_) s = SplitMix(x);
    // From an all-zero state each step gives zero again, so the generator would be stuck.
    if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
}

uint32_t RandomGenerator::NextU32() {
    const uint32_t result = Rotl(s_[1] * 5, 7) * 9;
    // Taken before s_[1] changes below.
    const uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 11);
    return result;
}

int32_t RandomGenerator::Range(int32_t a, int32_t b) {
    if (b <= a) return a;
    // Subtracted in 64 bits because b - a can exceed int32_t.
    const uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(b) - a);
    // Rejecting the few lowest values keeps the draw uniform for spans that do not divide 2^32.
    const uint32_t threshold = (0u - span) % span;
    uint32_t r;
    // For span 6 the threshold is 4: draws 0 to 3 are retried, leaving 4294967292 values, a
    // multiple of 6.
    do {
        r = NextU32();
    } while (r < threshold);
    return static_cast<int32_t>(static_cast<int64_t>(a) + (r % span));
}

float RandomGenerator::Value() {
    // 24 bits spread over [0, 1] with both ends reachable.
    return static_cast<float>(NextU32() >> 8) / static_cast<float>((1u << 24) - 1u);
}

int32_t Random::Range(int32_t a, int32_t b) {
    return Engine::Get().random().Range(a, b);
}
float Random::Range(float a, float b) {
    return Engine::Get().random().Range(a, b);
}
float Random::value() {
    return Engine::Get().random().Value();
}
Color Random::ColorHSV() {
    auto& r = Engine::Get().random();
    // Separate statements fix the draw order, which function arguments would not.
    const float h = r.Value();
    const float s = r.Value();
    const float v = r.Value();
    return HsvToRgb(h, s, v);
}
void Random::InitState(uint32_t seed) {
    Engine::Get().random().Seed(seed);
}

}  // namespace munch
