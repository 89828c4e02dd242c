// The maths functions the simulation uses, computed the same way on every target.
//
// The C library's sinf, atan2f, exp2f and the rest differ between libraries (and between versions of
// one) in the last bit for some inputs, so a race that calls them can drift apart between a desktop, a
// phone and a browser. These take a float, work in double with nothing but +, -, *, / and sqrt (which
// IEEE 754 defines exactly, so every conforming target gives the same bits), and round to float once
// at the end: the result is the correctly rounded value for all but a vanishing share of inputs, and
// the same bits everywhere. Non-finite inputs give what the C functions give (NaN, the infinities,
// signed zeros).
//
// Everything that decides a race must call these, never std::sin and friends on floats; only the
// renderer's drawing and sound synthesis may use the library's. std::sqrt, std::fmod, std::floor and
// std::fabs are exact everywhere and stay as they are.
#pragma once

#include <cstdint>

// The simulation must be built with IEEE arithmetic: no reassociation, no contraction of a * b + c
// into a fused multiply-add (CMakeLists.txt passes -ffp-contract=off), no excess precision.
#if defined(__FAST_MATH__)
#error "the simulation cannot be built with -ffast-math: its races would differ between targets"
#endif
#if defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "the simulation cannot be built with -ffinite-math-only: its NaN checks would be dropped"
#endif
#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
#error "the simulation needs float arithmetic in float (FLT_EVAL_METHOD 0), e.g. SSE2 rather than x87"
#endif

namespace munch::stable {

float Sin(float x);
float Cos(float x);
float Tan(float x);
// Sin(x) and Cos(x) at the cost of about one of them.
void SinCos(float x, float& sine, float& cosine);
// [-pi/2, pi/2]; NaN outside [-1, 1].
float Asin(float x);
// [0, pi]; NaN outside [-1, 1].
float Acos(float x);
float Atan(float x);
// The angle of (x, y) in [-pi, pi], with the C function's results for zeros and infinities.
float Atan2(float y, float x);
float Exp2(float x);
float Log2(float x);
// sqrt(x * x + y * y) without overflow; +inf when either is infinite, even with a NaN.
float Hypot(float x, float y);

// (Where a fused multiply-add is wanted, write std::fma: it is rounded once on every target, in
// software where there is no instruction.)
//
// a * b + c exactly as written, compiled with the simulation's flags: a build that contracts it into
// a fused multiply-add gives another result for inputs whose product is inexact, which a test checks.
float MultiplyAdd(float a, float b, float c);

}  // namespace munch::stable
