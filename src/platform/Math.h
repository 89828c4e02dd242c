// Vector, quaternion and colour types of the engine, and the rotation conventions.
#pragma once

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/StableMath.h"

namespace munch {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

// r, g, b, a in [0, 1].
using Color = glm::vec4;

inline constexpr Vec3 kUp{0.0f, 1.0f, 0.0f};
inline constexpr Vec3 kForward{0.0f, 0.0f, 1.0f};
inline constexpr Vec3 kRight{1.0f, 0.0f, 0.0f};

// The rotation by `radians` about the unit `axis` (the simulation's own sine and cosine).
Quat AngleAxis(float radians, const Vec3& axis);
// Euler angles in degrees, applied z first, then x, then y (y up, z forward, left-handed).
Quat EulerToQuat(const Vec3& degrees);
// The inverse of EulerToQuat; each angle in [0, 360).
Vec3 QuatToEuler(const Quat& q);
// The rotation whose forward (+z) points along `forward` and whose up is as close to `up` as possible.
// A zero or non-finite forward gives the identity, and a forward parallel to `up` picks another up,
// so the result is always a valid unit rotation.
Quat LookRotation(const Vec3& forward, const Vec3& up = kUp);
// Interpolates the shortest way round.
Quat SlerpShortest(const Quat& a, const Quat& b, float t);

inline bool IsFinite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool IsFinite(const Quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The matrix of a local placement but its last column: the rotation's matrix with each of its first
// three columns scaled. Nodes and the placements of renderers and effects make it the same way, so a
// placement gives the bits a child node at it would.
[[gnu::always_inline]] inline Mat4 RotatedAndScaled(const Quat& rotation, const Vec3& scale) {
    Mat4 m = glm::mat4_cast(rotation);
    m[0] *= scale.x;
    m[1] *= scale.y;
    m[2] *= scale.z;
    return m;
}

// HSV in [0, 1] each to RGB, alpha 1.
Color HsvToRgb(float h, float s, float v);

}  // namespace munch
