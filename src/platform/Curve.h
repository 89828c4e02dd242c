// An authored float curve (speed over a race, inflation over score, price over purchases, volume over time).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace munch {

struct CurveKey {
    float time = 0.0f;
    float value = 0.0f;
    // Slopes in value per unit of time, as a curve editor shows them.
    float inTangent = 0.0f;
    float outTangent = 0.0f;
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    // Keys may come in any order; they are kept sorted by time.
    explicit AnimationCurve(std::vector<CurveKey> keys);

    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float value);
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);

    // Cubic Hermite between neighbouring keys, held flat before the first and after the last key.
    // Called every frame by the conveyors, so it must stay free of allocation.
    float Evaluate(float t) const;

    const std::vector<CurveKey>& keys() const { return keys_; }

    // {"keys": [{"time": 0, "value": 1, "in": 0, "out": 0}, ...]}; "in" and "out" may be left out.
    // On failure the error starts with the path of the offending field (e.g. "keys[2].time"), so a
    // level loader can prefix it with the level file and field name.
    static std::optional<AnimationCurve> FromJson(const nlohmann::json& json, std::string& error);
    nlohmann::json ToJson() const;

private:
    std::vector<CurveKey> keys_;
};

}  // namespace munch
