#include "platform/StableMath.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace munch::stable {

namespace {

// The constants, correctly rounded to double.
constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kHalfPi = 0x1.921fb54442d18p+0;
constexpr double kSixthPi = 0x1.0c152382d7366p-1;
constexpr double kTwoPi = 0x1.921fb54442d18p+2;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// pi / 2 split in two: the first 25 bits, so that k * kHalfPiHigh is exact for every k below 2^28,
// and the rest.
constexpr double kHalfPiHigh = 0x1.921fb5p+0;
constexpr double kHalfPiLow = 0x1.110b4611a6263p-26;
// Past this, the reduction by quarter turns would no longer be exact.
constexpr double kLargeAngle = 0x1p+28 * kHalfPiHigh;
constexpr double kLn2 = 0x1.62e42fefa39efp-1;
constexpr double kInvLn2 = 0x1.71547652b82fep+0;
constexpr double kSqrt3 = 0x1.bb67ae8584caap+0;
constexpr double kTan15Degrees = 0x1.126145e9ecd56p-2;  // 2 - sqrt(3)
constexpr double kSqrtHalf = 0x1.6a09e667f3bcdp-1;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

constexpr double Factorial(int n) {
    return n <= 1 ? 1.0 : n * Factorial(n - 1);
}

// Series coefficients, made by the compiler (each a correctly rounded quotient).
template <int N, typename F>
constexpr std::array<double, N> Table(F f) {
    std::array<double, N> t{};
    for (int i = 0; i < N; ++i) t[i] = f(i);
    return t;
}
// 1 / k! for k = 0 ... 13.
constexpr auto kInverseFactorials = Table<14>([](int k) { return 1.0 / Factorial(k); });
// (-1)^k / (2k + 1) for k = 0 ... 11: atan's series.
constexpr auto kAtanSeries = Table<12>([](int k) { return (k % 2 == 0 ? 1.0 : -1.0) / (2 * k + 1); });
// 1 / (2k + 1) for k = 0 ... 10: atanh's series.
constexpr auto kAtanhSeries = Table<11>([](int k) { return 1.0 / (2 * k + 1); });

// sin and cos of r, |r| <= pi/4 (a hair more after the reduction), by their Taylor series: the first
// term left out is below 5e-17 there, far under a float's last place.
double SinNear(double r) {
    const double z = r * r;
    double p = 1.0 / Factorial(17);
    p = -1.0 / Factorial(15) + z * p;
    p = 1.0 / Factorial(13) + z * p;
    p = -1.0 / Factorial(11) + z * p;
    p = 1.0 / Factorial(9) + z * p;
    p = -1.0 / Factorial(7) + z * p;
    p = 1.0 / Factorial(5) + z * p;
    p = -1.0 / Factorial(3) + z * p;
    return r + r * z * p;
}

double CosNear(double r) {
    const double z = r * r;
    double p = 1.0 / Factorial(16);
    p = -1.0 / Factorial(14) + z * p;
    p = 1.0 / Factorial(12) + z * p;
    p = -1.0 / Factorial(10) + z * p;
    p = 1.0 / Factorial(8) + z * p;
    p = -1.0 / Factorial(6) + z * p;
    p = 1.0 / Factorial(4) + z * p;
    p = -1.0 / Factorial(2) + z * p;
    return 1.0 + z * p;
}

// x = quarter * pi/2 + r with |r| <= pi/4; returns the quarter turn mod 4. Exact up to the rounding
// of the last product for |x| below kLargeAngle; larger angles (no game angle comes near) are first
// brought into one turn by fmod, which is exact but against a rounded 2 pi, so they lose accuracy,
// never determinism.
int Reduce(float x, double& r) {
    double xd = x;
    if (std::fabs(xd) >= kLargeAngle) xd = std::fmod(xd, kTwoPi);
    const double quarter = std::floor(xd * kTwoOverPi + 0.5);
    r = (xd - quarter * kHalfPiHigh) - quarter * kHalfPiLow;
    return static_cast<int>(static_cast<int64_t>(quarter) & 3);
}

// atan of t >= 0 (+inf included): a turn of pi/2 takes t above 1 to 1/t, a turn of pi/6 takes the
// rest above tan(15 degrees) below it, and the series runs on |u| <= 0.268, where the first term
// left out is below 1e-15 of the result.
double AtanNonNegative(double t) {
    const bool inverted = t > 1.0;
    if (inverted) t = 1.0 / t;
    const bool shifted = t > kTan15Degrees;
    if (shifted) t = (t * kSqrt3 - 1.0) / (kSqrt3 + t);
    const double z = t * t;
    double p = kAtanSeries[11];
    for (int k = 10; k >= 1; --k) p = kAtanSeries[k] + z * p;
    double a = t + t * z * p;
    if (shifted) a += kSixthPi;
    if (inverted) a = kHalfPi - a;
    return a;
}

float WithSignOf(double magnitude, float of) {
    const float m = static_cast<float>(magnitude);
    return std::signbit(of) ? -m : m;
}

}  // namespace

float Sin(float x) {
    if (!std::isfinite(x)) return kNaN;
    if (x == 0.0f) return x;  // keeps the sign of a zero
    double r;
    switch (Reduce(x, r)) {
        case 0:
            return static_cast<float>(SinNear(r));
        case 1:
            return static_cast<float>(CosNear(r));
        case 2:
            return static_cast<float>(-SinNear(r));
        default:
            return static_cast<float>(-CosNear(r));
    }
}

float Cos(float x) {
    if (!std::isfinite(x)) return kNaN;
    if (x == 0.0f) return 1.0f;
    double r;
    switch (Reduce(x, r)) {
        case 0:
            return static_cast<float>(CosNear(r));
        case 1:
            return static_cast<float>(-SinNear(r));
        case 2:
            return static_cast<float>(-CosNear(r));
        default:
            return static_cast<float>(SinNear(r));
    }
}

void SinCos(float x, float& sine, float& cosine) {
    if (!std::isfinite(x)) {
        sine = cosine = kNaN;
        return;
    }
    if (x == 0.0f) {
        sine = x;
        cosine = 1.0f;
        return;
    }
    double r;
    const int quarter = Reduce(x, r);
    const double s = SinNear(r), c = CosNear(r);
    switch (quarter) {
        case 0:
            sine = static_cast<float>(s), cosine = static_cast<float>(c);
            break;
        case 1:
            sine = static_cast<float>(c), cosine = static_cast<float>(-s);
            break;
        case 2:
            sine = static_cast<float>(-s), cosine = static_cast<float>(-c);
            break;
        default:
            sine = static_cast<float>(-c), cosine = static_cast<float>(s);
            break;
    }
}

float Tan(float x) {
    if (!std::isfinite(x)) return kNaN;
    if (x == 0.0f) return x;
    double r;
    const int quarter = Reduce(x, r);
    const double s = SinNear(r), c = CosNear(r);
    if (quarter % 2 == 0) return static_cast<float>(s / c);
    return s != 0.0 ? static_cast<float>(-c / s) : (std::signbit(s) ? kInf : -kInf);
}

float Atan(float x) {
    if (std::isnan(x)) return x;
    return WithSignOf(AtanNonNegative(std::fabs(static_cast<double>(x))), x);
}

float Atan2(float y, float x) {
    if (std::isnan(x) || std::isnan(y)) return kNaN;
    const bool left = std::signbit(x);  // -0 counts as the left half, as in the C function
    if (y == 0.0f) return WithSignOf(left ? kPi : 0.0, y);
    if (x == 0.0f) return WithSignOf(kHalfPi, y);
    if (std::isinf(x)) {
        if (std::isinf(y)) return WithSignOf(left ? 3.0 * kPi / 4.0 : kPi / 4.0, y);
        return WithSignOf(left ? kPi : 0.0, y);
    }
    if (std::isinf(y)) return WithSignOf(kHalfPi, y);
    // Floats' quotients stay far inside double's range, so nothing overflows or underflows here.
    double a = AtanNonNegative(std::fabs(static_cast<double>(y) / static_cast<double>(x)));
    if (left) a = kPi - a;
    return WithSignOf(a, y);
}

float Asin(float x) {
    if (std::isnan(x)) return x;
    if (!(std::fabs(x) <= 1.0f)) return kNaN;
    const double xd = std::fabs(static_cast<double>(x));
    // x * x is exact in double, and so is 1 - x * x wherever it is small.
    const double c = std::sqrt(1.0 - xd * xd);
    return WithSignOf(c == 0.0 ? kHalfPi : AtanNonNegative(xd / c), x);
}

float Acos(float x) {
    if (std::isnan(x)) return x;
    if (!(std::fabs(x) <= 1.0f)) return kNaN;
    if (x == 0.0f) return static_cast<float>(kHalfPi);
    const double xd = static_cast<double>(x);
    const double s = std::sqrt(1.0 - xd * xd);
    const double a = AtanNonNegative(s / std::fabs(xd));
    return static_cast<float>(xd < 0.0 ? kPi - a : a);
}

float Exp2(float x) {
    if (std::isnan(x)) return x;
    if (x >= 128.0f) return kInf;
    if (x < -150.0f) return 0.0f;
    const double xd = x;
    const double whole = std::floor(xd + 0.5);
    // 2^whole, exact: whole is in [-150, 127], far inside double's normal exponents. Multiplying by
    // it is exact too; the one rounding to float comes last, subnormals included.
    const double scale =
        std::bit_cast<double>(static_cast<uint64_t>(static_cast<int64_t>(whole) + 1023) << 52);
    if (xd == whole) return static_cast<float>(scale);
    const double u = (xd - whole) * kLn2;  // the subtraction is exact; |u| <= ln 2 / 2
    double p = kInverseFactorials[13];
    for (int k = 12; k >= 1; --k) p = kInverseFactorials[k] + u * p;
    return static_cast<float>((1.0 + u * p) * scale);
}

float Log2(float x) {
    if (std::isnan(x)) return x;
    if (x < 0.0f) return kNaN;
    if (x == 0.0f) return -kInf;
    if (std::isinf(x)) return x;
    // x = m * 2^exponent exactly, with m in [sqrt(1/2), sqrt(2)).
    int exponent = -127;
    if (x < 0x1p-126f) {  // subnormal: scaled up exactly first
        x *= 0x1p+64f;
        exponent -= 64;
    }
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    exponent += static_cast<int>(bits >> 23);
    if ((bits & 0x7fffffu) == 0) return static_cast<float>(exponent);   // a power of two
    double m = std::bit_cast<float>((bits & 0x7fffffu) | 0x3f800000u);  // in [1, 2)
    if (m >= 2.0 * kSqrtHalf) {
        m *= 0.5;
        ++exponent;
    }
    // ln m = 2 atanh(s) with s = (m - 1) / (m + 1), |s| <= 0.172; m - 1 is exact.
    const double s = (m - 1.0) / (m + 1.0);
    const double z = s * s;
    double p = kAtanhSeries[10];
    for (int k = 9; k >= 0; --k) p = kAtanhSeries[k] + z * p;
    const double lnM = 2.0 * s * p;
    return static_cast<float>(static_cast<double>(exponent) + lnM * kInvLn2);
}

float Hypot(float x, float y) {
    if (std::isinf(x) || std::isinf(y)) return kInf;
    if (std::isnan(x) || std::isnan(y)) return kNaN;
    const double xd = x, yd = y;
    // Both squares are exact in double; the sum and the root round once each.
    return static_cast<float>(std::sqrt(xd * xd + yd * yd));
}

float MultiplyAdd(float a, float b, float c) {
    return a * b + c;
}

}  // namespace munch::stable
