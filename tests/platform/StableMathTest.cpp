// The simulation's own maths functions: pinned bit for bit on a table of inputs (the values every
// target must give, each the correctly rounded result but the one noted), the C functions' answers for
// non-finite inputs and zeros, and within one unit in the last place of the exact value everywhere.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "platform/StableMath.h"

namespace munch {
namespace {

using Function = float (*)(float, float);

// Gives all the functions one two-argument signature so that a single table can drive them; the
// one-argument ones ignore the second value. The lambdas capture nothing, which is what lets them
// convert to a plain function pointer.
Function Named(const std::string& name) {
    if (name == "Sin") return [](float x, float) { return stable::Sin(x); };
    if (name == "Cos") return [](float x, float) { return stable::Cos(x); };
    if (name == "Tan") return [](float x, float) { return stable::Tan(x); };
    if (name == "Asin") return [](float x, float) { return stable::Asin(x); };
    if (name == "Acos") return [](float x, float) { return stable::Acos(x); };
    if (name == "Atan") return [](float x, float) { return stable::Atan(x); };
    // Atan2 takes y first, so in the tables the field called x holds its y. The row with 0x1p-100f
    // and -1 therefore means a tiny positive y over a negative x, and the result is pi.
    if (name == "Atan2") return [](float y, float x) { return stable::Atan2(y, x); };
    if (name == "Exp2") return [](float x, float) { return stable::Exp2(x); };
    if (name == "Log2") return [](float x, float) { return stable::Log2(x); };
    if (name == "Hypot") return [](float x, float y) { return stable::Hypot(x, y); };
    ADD_FAILURE() << "no function " << name;
    return [](float, float) { return 0.0f; };
}

// One table row, filled by position. The expected result is kept as an integer because comparing
// floats would let -0 pass for +0 and could not match a NaN with itself.
struct Pinned {
    const char* function;
    float x, y;     // y only for the two-argument functions
    uint32_t bits;  // the result's bit pattern
};

std::string Show(float v) {
    // "%a" prints the exact value in hexadecimal, so a failing input can be pasted back into a
    // table without rounding. The longest output is around 30 characters, well within the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%a (0x%08x)", static_cast<double>(v), std::bit_cast<uint32_t>(v));
    return text;
}

// Some rows aim at a particular hazard. The float nearest pi lies about 8.7e-8 above pi, so its
// sine must be that small negative number, 0xb3bbbd2e, and not 0; a crude range reduction would
// lose it. Hypot of 2^100 and 2^100 must be sqrt(2) * 2^100 although the squares overflow a float:
// 0x71b504f3 has the same fraction bits as Hypot(1, 1), 0x3fb504f3, with the exponent raised by
// 100.
TEST(StableMath, GivesThePinnedBitsOnEveryTarget) {
    // Each value is the exact result rounded to the nearest float (worked out to 400 bits), but for
    // sin(1e9): angles past 2^28 quarter turns are first taken into one turn against the double
    // nearest 2 pi, which costs accuracy there (no angle of the game comes near) but never sameness.
    const Pinned table[] = {
        {"Sin", 0x1p-30f, 0.0f, 0x30800000u},
        {"Sin", 0x1p-1f, 0.0f, 0x3ef57744u},
        {"Sin", 0x1p+0f, 0.0f, 0x3f576aa4u},
        {"Sin", 0x1.921fb6p+0f, 0.0f, 0x3f800000u},
        {"Sin", 0x1.921fb6p+1f, 0.0f, 0xb3bbbd2eu},
        {"Sin", -0x1.ep+2f, 0.0f, 0xbf7020c4u},
        {"Sin", 0x1.9p+6f, 0.0f, 0xbf01a12eu},
        {"Sin", 0x1.8p+13f, 0.0f, 0xbf715fb3u},
        {"Sin", 0x1p+20f, 0.0f, 0x3ea93666u},
        {"Sin", -0x1.2345p+25f, 0.0f, 0x3f638214u},
        {"Sin", 0x1.dcd65p+29f, 0.0f, 0x3f0bbc66u},  // one unit off: see above
        {"Cos", 0x1p-30f, 0.0f, 0x3f800000u},
        {"Cos", 0x1p-1f, 0.0f, 0x3f60a940u},
        {"Cos", 0x1p+0f, 0.0f, 0x3f0a5140u},
        {"Cos", 0x1.921fb6p+0f, 0.0f, 0xb33bbd2eu},
        {"Cos", 0x1.921fb6p+1f, 0.0f, 0xbf800000u},
        {"Cos", -0x1.ep+2f, 0.0f, 0x3eb17a2fu},
        {"Cos", 0x1.9p+6f, 0.0f, 0x3f5cc0eeu},
        {"Cos", 0x1.8p+13f, 0.0f, 0xbeaa955du},
        {"Cos", 0x1p+20f, 0.0f, 0x3f719d6du},
        {"Cos", -0x1.2345p+25f, 0.0f, 0x3eeabe2cu},
        {"Cos", 0x1.dcd65p+29f, 0.0f, 0x3f567fc6u},
        {"Tan", 0x1p-30f, 0.0f, 0x30800000u},
        {"Tan", 0x1p-1f, 0.0f, 0x3f0bda7bu},
        {"Tan", 0x1p+0f, 0.0f, 0x3fc75923u},
        {"Tan", 0x1.921fb4p+0f, 0.0f, 0x4b4a1bdau},
        {"Tan", -0x1.8p+1f, 0.0f, 0x3e11f7b9u},
        {"Tan", 0x1.9p+6f, 0.0f, 0xbf1653a7u},
        {"Asin", 0x1p-30f, 0.0f, 0x30800000u},
        {"Asin", 0x1p-2f, 0.0f, 0x3e815f4eu},
        {"Asin", 0x1p-1f, 0.0f, 0x3f060a92u},
        {"Asin", -0x1.fffffep-1f, 0.0f, 0xbfc9048au},
        {"Asin", 0x1.6a09e6p-1f, 0.0f, 0x3f490fdau},
        {"Asin", 0x1p+0f, 0.0f, 0x3fc90fdbu},
        {"Acos", 0x1p-30f, 0.0f, 0x3fc90fdbu},
        {"Acos", 0x1p-2f, 0.0f, 0x3fa8b807u},
        {"Acos", 0x1p-1f, 0.0f, 0x3f860a92u},
        {"Acos", -0x1.fffffep-1f, 0.0f, 0x40490a32u},
        {"Acos", 0x1.6a09e6p-1f, 0.0f, 0x3f490fdbu},
        {"Acos", 0x1p+0f, 0.0f, 0x00000000u},
        {"Atan", 0x1p-30f, 0.0f, 0x30800000u},
        {"Atan", 0x1p-2f, 0.0f, 0x3e7adbb0u},
        {"Atan", 0x1.333334p-2f, 0.0f, 0x3e9539d4u},
        {"Atan", 0x1p+0f, 0.0f, 0x3f490fdbu},
        {"Atan", -0x1.4p+1f, 0.0f, 0xbf985b6cu},
        {"Atan", 0x1.e848p+19f, 0.0f, 0x3fc90fd2u},
        {"Atan", 0x1p+100f, 0.0f, 0x3fc90fdbu},
        {"Atan2", 0x1p+0f, 0x1p+0f, 0x3f490fdbu},
        {"Atan2", -0x1p+0f, 0x1p+0f, 0xbf490fdbu},
        {"Atan2", 0x1p+0f, -0x1p+0f, 0x4016cbe4u},
        {"Atan2", -0x1p+0f, -0x1p+0f, 0xc016cbe4u},
        {"Atan2", 0x1p-100f, -0x1p+0f, 0x40490fdbu},
        {"Atan2", 0x1.8p+1f, 0x1p+2f, 0x3f24bc7du},
        {"Atan2", -0x1.0624dep-10f, -0x1.f4p+9f, 0xc0490fd6u},
        {"Atan2", 0x1.93e594p+99f, 0x1.4484cp-100f, 0x3fc90fdbu},
        {"Exp2", 0x0p+0f, 0.0f, 0x3f800000u},
        {"Exp2", 0x1p-1f, 0.0f, 0x3fb504f3u},
        {"Exp2", -0x1p-1f, 0.0f, 0x3f3504f3u},
        {"Exp2", 0x1.555556p-2f, 0.0f, 0x3fa14518u},
        {"Exp2", 0x1.48p+3f, 0.0f, 0x449837f0u},
        {"Exp2", -0x1.4b3334p+4f, 0.0f, 0x351d961eu},
        {"Exp2", 0x1.ff999ap+6f, 0.0f, 0x7f6edb51u},
        {"Exp2", -0x1.2ap+7f, 0.0f, 0x00000001u},
        {"Exp2", -0x1.18999ap+7f, 0.0f, 0x000001a0u},
        {"Exp2", 0x1p-30f, 0.0f, 0x3f800000u},
        {"Log2", 0x1p+0f, 0.0f, 0x00000000u},
        {"Log2", 0x1p+1f, 0.0f, 0x3f800000u},
        {"Log2", 0x1.8p-1f, 0.0f, 0xbed47fccu},
        {"Log2", 0x1.8p+0f, 0.0f, 0x3f15c01au},
        {"Log2", 0x1.000002p+0f, 0.0f, 0x3438aa3au},
        {"Log2", 0x1.8p+1f, 0.0f, 0x3fcae00du},
        {"Log2", 0x1.4484cp-100f, 0.0f, 0xc2c750d1u},
        {"Log2", 0x1.93e594p+99f, 0.0f, 0x42c750d1u},
        {"Log2", 0x1p-149f, 0.0f, 0xc3150000u},
        {"Log2", 0x1p+1f, 0.0f, 0x3f800000u},
        {"Log2", 0x1.99999ap-1f, 0.0f, 0xbea4d3c2u},
        {"Hypot", 0x1.8p+1f, 0x1p+2f, 0x40a00000u},
        {"Hypot", 0x1p+0f, 0x1p+0f, 0x3fb504f3u},
        {"Hypot", 0x1p+100f, 0x1p+100f, 0x71b504f3u},
        {"Hypot", 0x1.4484cp-100f, 0x1.4484cp-100f, 0x0de57822u},
        {"Hypot", 0x1.4p+2f, 0x1.8p+3f, 0x41500000u},
    };
    for (const Pinned& c : table) {
        const float got = Named(c.function)(c.x, c.y);
        // Compared as bits, with no tolerance: a change in the last place fails even where the new
        // value would be just as accurate.
        EXPECT_EQ(std::bit_cast<uint32_t>(got), c.bits)
            << c.function << "(" << Show(c.x) << ", " << Show(c.y) << ") = " << Show(got) << ", pinned "
            << Show(std::bit_cast<float>(c.bits));
    }
}

// The combined function must agree exactly with the separate ones, or a caller changing from one
// to the other would change its results. The inputs include values beside pi/4 and near 3 pi/2,
// where a reduction to quarter turns may switch, and 1e9, about 6.4e8 quarter turns and so past
// the 2^28 limit described above.
TEST(StableMath, SinCosGivesTheBitsOfSinAndCos) {
    for (const float x : {-0.0f, 0x1p-30f, 0.7853982f, 0.7853983f, 2.0f, -3.5f, 4.712389f, 1000.0f, 1e9f,
                          std::numeric_limits<float>::infinity()}) {
        float s = 0.0f, c = 0.0f;
        stable::SinCos(x, s, c);
        // For infinity both sides are NaN. Comparing the bit patterns still works there, and it
        // asks for the same NaN from both functions.
        EXPECT_EQ(std::bit_cast<uint32_t>(s), std::bit_cast<uint32_t>(stable::Sin(x))) << Show(x);
        EXPECT_EQ(std::bit_cast<uint32_t>(c), std::bit_cast<uint32_t>(stable::Cos(x))) << Show(x);
    }
}

TEST(StableMath, AnswersNonFiniteInputsAndZerosAsTheCFunctionsDo) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // The three constants share their fraction bits and differ in the exponent, so each is exactly
    // half of the one before. Three times quarterPi rounds to 0x4016cbe4, the value the first
    // table pins for Atan2(1, -1).
    const float pi = 0x1.921fb6p+1f, halfPi = 0x1.921fb6p+0f, quarterPi = 0x1.921fb6p-1f;
    // Signs of zero matter in these rows: Atan2(0, -0) is pi while Atan2(-0, 0) is -0, and only a
    // comparison of bits tells -0 from 0. Hypot with an infinite argument is infinity even when
    // the other one is NaN.
    const Pinned exact[] = {
        {"Sin", -0.0f, 0, std::bit_cast<uint32_t>(-0.0f)},
        {"Tan", -0.0f, 0, std::bit_cast<uint32_t>(-0.0f)},
        {"Atan", -0.0f, 0, std::bit_cast<uint32_t>(-0.0f)},
        {"Asin", -0.0f, 0, std::bit_cast<uint32_t>(-0.0f)},
        {"Cos", 0.0f, 0, std::bit_cast<uint32_t>(1.0f)},
        {"Acos", 1.0f, 0, std::bit_cast<uint32_t>(0.0f)},
        {"Acos", -1.0f, 0, std::bit_cast<uint32_t>(pi)},
        {"Acos", 0.0f, 0, std::bit_cast<uint32_t>(halfPi)},
        {"Asin", -1.0f, 0, std::bit_cast<uint32_t>(-halfPi)},
        {"Atan", -inf, 0, std::bit_cast<uint32_t>(-halfPi)},
        {"Atan2", 0.0f, -0.0f, std::bit_cast<uint32_t>(pi)},
        {"Atan2", -0.0f, -1.0f, std::bit_cast<uint32_t>(-pi)},
        {"Atan2", -0.0f, 0.0f, std::bit_cast<uint32_t>(-0.0f)},
        {"Atan2", 2.0f, 0.0f, std::bit_cast<uint32_t>(halfPi)},
        {"Atan2", -2.0f, -0.0f, std::bit_cast<uint32_t>(-halfPi)},
        {"Atan2", inf, inf, std::bit_cast<uint32_t>(quarterPi)},
        {"Atan2", -inf, -inf, std::bit_cast<uint32_t>(-3.0f * quarterPi)},
        {"Atan2", 1.0f, -inf, std::bit_cast<uint32_t>(pi)},
        {"Atan2", -1.0f, inf, std::bit_cast<uint32_t>(-0.0f)},
        {"Atan2", -inf, 5.0f, std::bit_cast<uint32_t>(-halfPi)},
        {"Exp2", -inf, 0, std::bit_cast<uint32_t>(0.0f)},
        {"Exp2", inf, 0, std::bit_cast<uint32_t>(inf)},
        {"Exp2", 128.0f, 0, std::bit_cast<uint32_t>(inf)},
        {"Exp2", -149.0f, 0, 0x00000001u},  // the smallest subnormal
        {"Exp2", -150.0f, 0, 0u},           // half of it, a tie, rounds to even
        {"Exp2", -10.0f, 0, std::bit_cast<uint32_t>(0x1p-10f)},
        {"Log2", 0.0f, 0, std::bit_cast<uint32_t>(-inf)},
        {"Log2", -0.0f, 0, std::bit_cast<uint32_t>(-inf)},
        {"Log2", inf, 0, std::bit_cast<uint32_t>(inf)},
        {"Log2", 0x1p-149f, 0, std::bit_cast<uint32_t>(-149.0f)},
        {"Log2", 0x1p+127f, 0, std::bit_cast<uint32_t>(127.0f)},
        {"Hypot", inf, nan, std::bit_cast<uint32_t>(inf)},
        {"Hypot", nan, -inf, std::bit_cast<uint32_t>(inf)},
        {"Hypot", 0x1.8p+127f, 0x1.8p+127f, std::bit_cast<uint32_t>(inf)},  // overflows only at the end
        {"Hypot", -3.0f, -4.0f, std::bit_cast<uint32_t>(5.0f)},
    };
    for (const Pinned& c : exact) {
        const float got = Named(c.function)(c.x, c.y);
        EXPECT_EQ(std::bit_cast<uint32_t>(got), c.bits)
            << c.function << "(" << Show(c.x) << ", " << Show(c.y) << ") = " << Show(got);
    }
    // Kept apart from the rows above because NaN has many bit patterns and any of them will do.
    // The last field is a filler that the loop below does not read.
    const Pinned notANumber[] = {
        {"Sin", inf, 0, 0},      {"Cos", -inf, 0, 0},   {"Tan", inf, 0, 0},    {"Sin", nan, 0, 0},
        {"Asin", 1.0001f, 0, 0}, {"Acos", -2.0f, 0, 0}, {"Asin", nan, 0, 0},   {"Atan", nan, 0, 0},
        {"Atan2", nan, 1, 0},    {"Atan2", 1, nan, 0},  {"Log2", -1.0f, 0, 0}, {"Log2", -inf, 0, 0},
        {"Exp2", nan, 0, 0},     {"Hypot", nan, 1, 0},
    };
    for (const Pinned& c : notANumber)
        EXPECT_TRUE(std::isnan(Named(c.function)(c.x, c.y)))
            << c.function << "(" << Show(c.x) << ", " << Show(c.y) << ")";
}

// Distance in units of the last place, counting across zero.
int64_t UnitsApart(float a, float b) {
    // Maps the bit patterns to integers that rise with the float's value. A negative float's
    // pattern is INT32_MIN plus its magnitude, so subtracting it from INT32_MIN leaves minus the
    // magnitude: 0x80000001 becomes -1, and both zeros become 0. The smallest negative and
    // smallest positive floats are thus 2 apart.
    const auto ordered = [](float v) {
        const int32_t i = std::bit_cast<int32_t>(v);
        // Widened to 64 bits because the difference can exceed 32: from -infinity to infinity it
        // is 2 * 0x7f800000.
        return i < 0 ? static_cast<int64_t>(INT32_MIN) - i : static_cast<int64_t>(i);
    };
    // NaN gets no special treatment. Its pattern lies far from those of finite values (a quiet NaN
    // is 4194305 units from the largest float), so a stray NaN against a finite reference shows up
    // as a huge distance.
    return std::llabs(ordered(a) - ordered(b));
}

TEST(StableMath, StaysWithinOneUnitOfTheExactValueAcrossItsRange) {
    // The double functions are accurate to far below a float's last place, so their value rounded to
    // float stands for the exact one.
    struct Sweep {
        const char* function;
        // A plain pointer to a function on doubles; the lambdas in the table pass a double, which
        // picks the double overload of each std function.
        double (*reference)(double);
        // Both ends are sampled, so they must lie within the function's domain: past 1, Asin and
        // Acos would give NaN.
        float from, to;
    };
    const Sweep sweeps[] = {
        {"Sin", [](double x) { return std::sin(x); }, -1000.0f, 1000.0f},
        {"Cos", [](double x) { return std::cos(x); }, -1000.0f, 1000.0f},
        {"Tan", [](double x) { return std::tan(x); }, -20.0f, 20.0f},
        {"Asin", [](double x) { return std::asin(x); }, -1.0f, 1.0f},
        {"Acos", [](double x) { return std::acos(x); }, -1.0f, 1.0f},
        {"Atan", [](double x) { return std::atan(x); }, -50.0f, 50.0f},
        {"Exp2", [](double x) { return std::exp2(x); }, -149.0f, 127.0f},
        {"Log2", [](double x) { return std::log2(x); }, 0x1p-20f, 4096.0f},
    };
    // With both ends included this makes 200004 samples; for Sin, over a range of 2000, they lie
    // about 0.01 apart.
    constexpr int kSteps = 200003;  // not a round number, so the steps do not land on round angles
    for (const Sweep& s : sweeps) {
        const Function f = Named(s.function);
        // The worst case is kept and checked once after the loop, so a bad function gives one
        // message naming its worst input and not thousands.
        int64_t worst = 0;
        float worstAt = 0.0f;
        for (int i = 0; i <= kSteps; ++i) {
            // At i == kSteps the fraction is exactly 1, so the last sample is the upper end itself
            // and does not step past it.
            const float x = s.from + (s.to - s.from) * (static_cast<float>(i) / kSteps);
            const int64_t apart = UnitsApart(f(x, 0.0f), static_cast<float>(s.reference(x)));
            // Strictly greater, so worstAt holds the first input that reached the worst distance;
            // it stays 0 if every sample matched exactly.
            if (apart > worst) {
                worst = apart;
                worstAt = x;
            }
        }
        EXPECT_LE(worst, 1) << s.function << " at " << Show(worstAt);
    }
    int64_t worst = 0;
    // Atan2 needs two arguments and so gets a grid: 601 by 601 points over all four quadrants,
    // both axes and the origin.
    for (int i = -300; i <= 300; ++i)
        for (int j = -300; j <= 300; ++j) {
            // The two scales differ, so points with i == j do not fall on the exact diagonal. y
            // runs to about 111 and x to about 123 on either side of 0.
            const float y = static_cast<float>(i) * 0.37f, x = static_cast<float>(j) * 0.41f;
            worst = std::max(worst, UnitsApart(stable::Atan2(y, x), static_cast<float>(std::atan2(y, x))));
        }
    EXPECT_LE(worst, 1) << "Atan2";
}

// The build must not contract a * b + c into one rounding. With a = 1 + 2^-12 the product is
// 1 + 2^-11 + 2^-24, which rounds (a tie, to even) to 1 + 2^-11: written out the sum is 0, fused it
// keeps the 2^-24. On a target without the instruction this passes trivially; CI also runs it in a
// build for a processor that has it, with contraction asked for everywhere.
TEST(StableMath, TheSimulationIsBuiltWithoutContraction) {
    // Volatile makes the values be read at run time, so the compiler cannot work out the sums
    // beforehand and hide what the built code does. Both constants fit a float exactly.
    volatile float a = 1.0f + 0x1p-12f, c = -(1.0f + 0x1p-11f);
    // A control: std::fma rounds once by definition, so it must keep the 2^-24. If it did not, the
    // check below would prove nothing.
    EXPECT_EQ(std::fma(a, a, c), 0x1p-24f) << "the inputs no longer tell a fused result apart";
    // With two roundings the product becomes 1 + 2^-11, which cancels against c to exactly 0.
    EXPECT_EQ(stable::MultiplyAdd(a, a, c), 0.0f)
        << "the simulation's code was compiled with fused multiply-adds (-ffp-contract=off missing?)";
}

}  // namespace
}  // namespace munch
