/*
 * Checks AnimationCurve against values worked out by hand: cubic Hermite interpolation between
 * neighbouring keys, and the end values held outside them. Building a curve in code is lenient, as
 * keys are sorted and may share a time, while loading one from JSON is strict and names the
 * offending field. The remaining tests cover the helper constructors, the round trip through JSON
 * text and evaluation without allocating.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/AllocationCounter.h"
#include "platform/Curve.h"

namespace munch {
namespace {

struct Sample {
    float t;
    float expected;
};

// Three keys with uneven spacing, so a segment of length 2 shows whether tangents are scaled by the
// interval; each key's unused tangent is wild, so reading the wrong one shows at once.
AnimationCurve ThreeKeys() {
    // Each key is time, value, in tangent, out tangent. A segment uses the out tangent of its left
    // key and the in tangent of its right key, so 99 and -99 belong to no segment.
    return AnimationCurve(
        {{0.0f, 0.0f, 99.0f, 2.0f}, {1.0f, 10.0f, 0.0f, 3.0f}, {3.0f, 4.0f, -2.0f, -99.0f}});
}

TEST(CurveTest, EvaluatesHermiteBetweenKeysAndHoldsOutside) {
    const AnimationCurve curve = ThreeKeys();
    // By hand, segment [1, 3] at t = 2: s = 0.5, dt = 2, h00 = h01 = 0.5, h10 = 0.125, h11 = -0.125:
    //   0.5*10 + 0.125*2*3 + 0.5*4 + (-0.125)*2*(-2) = 8.25
    // Segment [0, 1] at t = 0.5: s = 0.5, dt = 1:
    //   0.5*0 + 0.125*1*2 + 0.5*10 + (-0.125)*1*0 = 5.25
    const std::vector<Sample> samples = {
        {0.0f, 0.0f},
        {1.0f, 10.0f},
        {3.0f, 4.0f},  // at the keys
        {0.5f, 5.25f},
        {2.0f, 8.25f},  // between them
        {-5.0f, 0.0f},
        {3.5f, 4.0f},
        {1e9f, 4.0f},  // clamped outside
        {-std::numeric_limits<float>::infinity(), 0.0f},
        {std::numeric_limits<float>::infinity(), 4.0f},
    };
    // Forgetting to scale the tangents by the interval would give 5 + 0.375 + 2 + 0.25 = 7.625 at
    // t = 2 instead of 8.25. The infinite times need the clamp to come before any division by the
    // interval, or the result would not be finite.
    for (const Sample& sample : samples) {
        EXPECT_FLOAT_EQ(curve.Evaluate(sample.t), sample.expected) << "t = " << sample.t;
    }
}

// At the midpoint h00 equals h01, so mixing them up would go unnoticed there. At a quarter of the
// way it shows: the value 4 would be weighted to 3.375 instead of 0.625.
TEST(CurveTest, HermiteOffTheMidpoint) {
    // Keys (0, 0, out 2) and (2, 4, in -1) at t = 0.5: s = 0.25, dt = 2,
    // h00 = 0.84375, h10 = 0.140625, h01 = 0.15625, h11 = -0.046875:
    //   0.140625*2*2 + 0.15625*4 + (-0.046875)*2*(-1) = 0.5625 + 0.625 + 0.09375 = 1.28125
    const AnimationCurve curve({{0.0f, 0.0f, 0.0f, 2.0f}, {2.0f, 4.0f, -1.0f, 0.0f}});
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 1.28125f);
}

TEST(CurveTest, DegenerateCurves) {
    // A curve without keys is valid and evaluates to 0 at every time tried here.
    EXPECT_EQ(AnimationCurve().Evaluate(0.0f), 0.0f);
    EXPECT_EQ(AnimationCurve().Evaluate(-3.0f), 0.0f);

    // One key makes no segment, so its value holds on both sides and its tangents of 1 have no
    // effect.
    const AnimationCurve single({{2.0f, 7.5f, 1.0f, 1.0f}});
    for (float t : {-100.0f, 2.0f, 2.5f, 100.0f}) EXPECT_EQ(single.Evaluate(t), 7.5f) << t;

    // A NaN time must not send the key search past the end.
    EXPECT_EQ(ThreeKeys().Evaluate(std::nanf("")), 0.0f);
}

TEST(CurveTest, EvaluateDoesNotAllocate) {
    // Built before the scope opens, so the storage for the keys is not counted.
    const AnimationCurve curve = ThreeKeys();
    float sum = 0.0f;
    test::AllocationScope scope;
    // Forty steps of 1/8, which a float holds exactly, pass through the time before the first key,
    // both segments and the time after the last key.
    for (float t = -1.0f; t < 4.0f; t += 0.125f) sum += curve.Evaluate(t);
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}

TEST(CurveTest, KeysAreSortedAndSharedTimesMakeAStep) {
    // The same keys as ThreeKeys in reverse, so t = 2 must again give 8.25.
    const AnimationCurve reversed(
        {{3.0f, 4.0f, -2.0f, -99.0f}, {1.0f, 10.0f, 0.0f, 3.0f}, {0.0f, 0.0f, 99.0f, 2.0f}});
    EXPECT_FLOAT_EQ(reversed.Evaluate(2.0f), 8.25f);

    // Of two keys at one time, the later in the list holds from that time on and the earlier is
    // what the curve approaches from the left. Sorting must therefore keep the given order of
    // equal times.
    const AnimationCurve step({{0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 5.0f}, {2.0f, 5.0f}});
    EXPECT_FLOAT_EQ(step.Evaluate(1.0f), 5.0f);
    EXPECT_TRUE(std::isfinite(step.Evaluate(0.999f)));
    EXPECT_NEAR(step.Evaluate(0.999f), 1.0f, 0.01f);
}

TEST(CurveTest, Helpers) {
    // The slope is (8 - 0) / (4 - 0) = 2, and with it as the tangent at both ends the cubic
    // becomes a straight line.
    const AnimationCurve linear = AnimationCurve::Linear(0.0f, 0.0f, 4.0f, 8.0f);
    for (float t : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}) EXPECT_FLOAT_EQ(linear.Evaluate(t), 2.0f * t) << t;
    EXPECT_FLOAT_EQ(linear.Evaluate(9.0f), 8.0f);

    const AnimationCurve ease = AnimationCurve::EaseInOut(0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(ease.Evaluate(0.5f), 0.5f);
    // 3 * 0.0625 - 2 * 0.015625 = 0.15625; the value at 0.75 mirrors it as 1 - 0.15625.
    EXPECT_FLOAT_EQ(ease.Evaluate(0.25f), 0.15625f);  // smoothstep: 3s^2 - 2s^3
    EXPECT_FLOAT_EQ(ease.Evaluate(0.75f), 0.84375f);

    const AnimationCurve constant = AnimationCurve::Constant(3.0f);
    for (float t : {-1.0f, 0.0f, 50.0f}) EXPECT_EQ(constant.Evaluate(t), 3.0f);

    // Equal times must not put an infinite slope into the tangents.
    const AnimationCurve flat = AnimationCurve::Linear(1.0f, 2.0f, 1.0f, 2.0f);
    EXPECT_EQ(flat.Evaluate(1.0f), 2.0f);
    EXPECT_EQ(flat.Evaluate(0.0f), 2.0f);
}

TEST(CurveTest, JsonRoundTripKeepsEveryFloat) {
    const AnimationCurve original({{0.0f, 0.1f, -0.3f, 1e-7f},
                                   {0.7f, -3.75f, 123456.789f, 0.2f},
                                   {2.0f, std::numeric_limits<float>::max(), 0.0f, -0.0f}});
    // Widened to double, 0.1f would print as 0.10000000149011612, which the search below for
    // 0.1000000 catches. The short form must still read back as the same float, so the loop
    // compares exactly, without a tolerance.
    const std::string text = original.ToJson().dump();
    // Tools write level files with this, so they should read as a person typed them.
    EXPECT_EQ(text.find("0.1000000"), std::string::npos) << text;
    EXPECT_NE(text.find("0.1"), std::string::npos) << text;

    std::string error;
    const auto copy = AnimationCurve::FromJson(nlohmann::json::parse(text), error);
    ASSERT_TRUE(copy.has_value()) << error;
    ASSERT_EQ(copy->keys().size(), original.keys().size());
    for (size_t i = 0; i < original.keys().size(); ++i) {
        const CurveKey& a = original.keys()[i];
        const CurveKey& b = copy->keys()[i];
        EXPECT_EQ(a.time, b.time) << i;
        EXPECT_EQ(a.value, b.value) << i;
        EXPECT_EQ(a.inTangent, b.inTangent) << i;
        EXPECT_EQ(a.outTangent, b.outTangent) << i;
    }
}

TEST(CurveTest, JsonTangentsAreOptional) {
    std::string error;
    const auto curve = AnimationCurve::FromJson(
        nlohmann::json::parse(R"({"keys": [{"time": 0, "value": 1}, {"time": 2, "value": 3, "in": 0.5}]})"),
        error);
    ASSERT_TRUE(curve.has_value()) << error;
    // A tangent left out reads as 0, each side on its own: the second key gives only its in
    // tangent.
    EXPECT_EQ(curve->keys()[0].outTangent, 0.0f);
    EXPECT_EQ(curve->keys()[1].inTangent, 0.5f);
    EXPECT_EQ(curve->keys()[1].outTangent, 0.0f);

    // An empty list of keys is accepted, whereas leaving out "keys" altogether is an error in the
    // next test.
    const auto empty = AnimationCurve::FromJson(nlohmann::json::parse(R"({"keys": []})"), error);
    ASSERT_TRUE(empty.has_value()) << error;
    EXPECT_EQ(empty->Evaluate(1.0f), 0.0f);
}

TEST(CurveTest, JsonErrorsNameTheField) {
    struct Case {
        const char* json;
        const char* field;  // the error must start with this
    };
    // Unknown names are refused at both levels, so a misspelt tangent is not silently read as 0.
    // 1e300 is a valid double but beyond the float range. Times must rise strictly and the later
    // key gets the blame; they are compared as floats, whose spacing just above 1 is about 1.2e-7,
    // so 1.00000001 becomes 1. A step made of two keys at one time can thus be built in code but
    // not loaded.
    const std::vector<Case> cases = {
        {R"([1, 2])", "expected an object"},
        {R"({})", "keys"},
        {R"({"keys": {"time": 0}})", "keys"},
        {R"({"keys": [], "loop": true})", "loop"},
        {R"({"keys": [1]})", "keys[0]"},
        {R"({"keys": [{"value": 1}]})", "keys[0].time"},
        {R"({"keys": [{"time": 0}]})", "keys[0].value"},
        {R"({"keys": [{"time": 0, "value": 1}, {"time": 1, "value": "2"}]})", "keys[1].value"},
        {R"({"keys": [{"time": 0, "value": 1, "in": true}]})", "keys[0].in"},
        {R"({"keys": [{"time": 0, "value": 1, "out": null}]})", "keys[0].out"},
        {R"({"keys": [{"time": 0, "value": 1, "out": 1e300}]})", "keys[0].out"},
        {R"({"keys": [{"time": 0, "value": 1, "tangentIn": 1}]})", "keys[0].tangentIn"},
        {R"({"keys": [{"time": 0, "value": 0}, {"time": 1, "value": 0}, {"time": 1, "value": 2}]})",
         "keys[2].time"},
        {R"({"keys": [{"time": 5, "value": 0}, {"time": 1, "value": 0}]})", "keys[1].time"},
        // Distinct as decimals, one and the same float.
        {R"({"keys": [{"time": 1, "value": 0}, {"time": 1.00000001, "value": 0}]})", "keys[1].time"},
    };
    for (const Case& c : cases) {
        std::string error;
        // Every case is well-formed JSON, since parse would throw otherwise; what is refused is
        // its structure or its values.
        const auto curve = AnimationCurve::FromJson(nlohmann::json::parse(c.json), error);
        EXPECT_FALSE(curve.has_value()) << c.json;
        // Only the start of the message is fixed, so the wording after the field can change
        // freely.
        EXPECT_EQ(error.rfind(c.field, 0), 0u) << c.json << " gave: " << error;
    }
}

}  // namespace
}  // namespace munch
