#include "platform/Curve.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>

namespace munch {

namespace {

// The float's shortest decimal form as a double, so that level files written by tools read 0.1 rather
// than 0.10000000149011612, while still reading back to the very same float.
double ReadableNumber(float f) {
#if !defined(__cpp_lib_to_chars)
    // A C++ library without floating-point to_chars (the browser build's): the fewest significant
    // digits that read back to the same float.
    for (int digits = 1; digits <= 9; ++digits) {
        char text[32];
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(f));
        const double d = std::strtod(text, nullptr);
        if (static_cast<float>(d) == f) return d;
    }
    return static_cast<double>(f);
#else
    char text[32];
    const auto printed = std::to_chars(text, text + sizeof text, f);
    if (printed.ec != std::errc{}) return static_cast<double>(f);
    double d = 0.0;
    const auto parsed = std::from_chars(text, printed.ptr, d);
    if (parsed.ec != std::errc{} || static_cast<float>(d) != f) return static_cast<double>(f);
    return d;
#endif
}

std::string KeyPath(size_t index) {
    return "keys[" + std::to_string(index) + "]";
}

// A key field as a float; JSON text cannot hold NaN or infinity, but 1e300 parses and overflows a float.
bool ReadNumber(const nlohmann::json& key, const char* name, const std::string& path, bool required,
                float& out, std::string& error) {
    const auto it = key.find(name);
    if (it == key.end()) {
        if (!required) return true;
        error = path + "." + name + ": missing";
        return false;
    }
    if (!it->is_number()) {
        error = path + "." + name + ": expected a number, found " + it->type_name();
        return false;
    }
    const double d = it->get<double>();
    const float f = static_cast<float>(d);
    if (!std::isfinite(d) || !std::isfinite(f)) {
        error = path + "." + name + ": not a finite float";
        return false;
    }
    out = f;
    return true;
}

}  // namespace

AnimationCurve::AnimationCurve(std::vector<CurveKey> keys) : keys_(std::move(keys)) {
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const CurveKey& a, const CurveKey& b) { return a.time < b.time; });
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    const float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

AnimationCurve AnimationCurve::Constant(float value) {
    return AnimationCurve({{0.0f, value, 0.0f, 0.0f}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    return AnimationCurve({{t0, v0, 0.0f, 0.0f}, {t1, v1, 0.0f, 0.0f}});
}

float AnimationCurve::Evaluate(float t) const {
    if (keys_.empty()) return 0.0f;
    // Written so that a NaN time lands on the first key instead of indexing past the end.
    if (!(t > keys_.front().time)) return keys_.front().value;
    if (t >= keys_.back().time) return keys_.back().value;

    // First key strictly after t; the segment's left key is the one before it. With t inside the keys'
    // span both exist, and their times differ even when two keys share a time (that makes a step).
    const auto right = std::upper_bound(keys_.begin(), keys_.end(), t,
                                        [](float time, const CurveKey& key) { return time < key.time; });
    const CurveKey& k1 = *right;
    const CurveKey& k0 = *std::prev(right);

    const float dt = k1.time - k0.time;
    const float s = (t - k0.time) / dt;
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h10 = s3 - 2.0f * s2 + s;
    const float h01 = -2.0f * s3 + 3.0f * s2;
    const float h11 = s3 - s2;
    return h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
}

std::optional<AnimationCurve> AnimationCurve::FromJson(const nlohmann::json& json, std::string& error) {
    if (!json.is_object()) {
        error = std::string("expected an object with \"keys\", found ") + json.type_name();
        return std::nullopt;
    }
    // Level files are written by hand: an unknown name is far more likely a typo than something to skip.
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it.key() != "keys") {
            error = it.key() + ": unknown field";
            return std::nullopt;
        }
    }
    const auto keysIt = json.find("keys");
    if (keysIt == json.end()) {
        error = "keys: missing";
        return std::nullopt;
    }
    if (!keysIt->is_array()) {
        error = std::string("keys: expected an array, found ") + keysIt->type_name();
        return std::nullopt;
    }

    std::vector<CurveKey> keys;
    keys.reserve(keysIt->size());
    for (size_t i = 0; i < keysIt->size(); ++i) {
        const nlohmann::json& entry = (*keysIt)[i];
        const std::string path = KeyPath(i);
        if (!entry.is_object()) {
            error = path + ": expected an object, found " + entry.type_name();
            return std::nullopt;
        }
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            const std::string& name = it.key();
            if (name != "time" && name != "value" && name != "in" && name != "out") {
                error = path + "." + name + ": unknown field";
                return std::nullopt;
            }
        }
        CurveKey key;
        if (!ReadNumber(entry, "time", path, true, key.time, error) ||
            !ReadNumber(entry, "value", path, true, key.value, error) ||
            !ReadNumber(entry, "in", path, false, key.inTangent, error) ||
            !ReadNumber(entry, "out", path, false, key.outTangent, error)) {
            return std::nullopt;
        }
        // Compared as floats: two distinct decimals can round to the same float time.
        if (!keys.empty() && !(key.time > keys.back().time)) {
            error = path + ".time: must be greater than the time of " + KeyPath(i - 1);
            return std::nullopt;
        }
        keys.push_back(key);
    }
    error.clear();
    return AnimationCurve(std::move(keys));
}

nlohmann::json AnimationCurve::ToJson() const {
    nlohmann::json keys = nlohmann::json::array();
    for (const CurveKey& key : keys_) {
        keys.push_back({{"time", ReadableNumber(key.time)},
                        {"value", ReadableNumber(key.value)},
                        {"in", ReadableNumber(key.inTangent)},
                        {"out", ReadableNumber(key.outTangent)}});
    }
    return {{"keys", std::move(keys)}};
}

}  // namespace munch
