#include "platform/Math.h"

#include <cmath>

#include "platform/StableMath.h"

namespace munch {

namespace {
float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0.0f) r += 360.0f;
    if (r >= 360.0f) r -= 360.0f;
    // Snap values a hair below 360 (from rounding) to 0, so that 0 reads back as 0.
    if (360.0f - r < 1e-4f) r = 0.0f;
    return r;
}
}  // namespace

Quat AngleAxis(float radians, const Vec3& axis) {
    float sine, cosine;
    stable::SinCos(radians * 0.5f, sine, cosine);
    return Quat(cosine, axis * sine);
}

Quat EulerToQuat(const Vec3& degrees) {
    const Vec3 r = glm::radians(degrees);
    const Quat qx = AngleAxis(r.x, Vec3(1, 0, 0));
    const Quat qy = AngleAxis(r.y, Vec3(0, 1, 0));
    const Quat qz = AngleAxis(r.z, Vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

Vec3 QuatToEuler(const Quat& qIn) {
    const Quat q = glm::normalize(qIn);
    // Rotation matrix of q = Ry * Rx * Rz. Its element m[2][1] (row 1, column 2) is -sin(x).
    const glm::mat3 m = glm::mat3_cast(q);
    // glm is column-major: m[col][row].
    const float sinX = -m[2][1];
    float x, y, z;
    if (std::fabs(sinX) > 0.99999f) {
        // Gimbal lock: put the whole remaining turn into y.
        x = sinX > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
        y = stable::Atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    } else {
        x = stable::Asin(sinX);
        y = stable::Atan2(m[2][0], m[2][2]);
        z = stable::Atan2(m[0][1], m[1][1]);
    }
    return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

Quat LookRotation(const Vec3& forwardIn, const Vec3& upIn) {
    const float len = glm::length(forwardIn);
    if (!(len > 1e-6f) || !IsFinite(forwardIn)) return Quat(1, 0, 0, 0);
    const Vec3 f = forwardIn / len;
    Vec3 up = IsFinite(upIn) && glm::length(upIn) > 1e-6f ? glm::normalize(upIn) : kUp;
    Vec3 right = glm::cross(up, f);
    if (glm::length(right) < 1e-6f) {
        // Looking straight along up: any right perpendicular to forward will do.
        up = std::fabs(f.z) < 0.9f ? kForward : kRight;
        right = glm::cross(up, f);
    }
    right = glm::normalize(right);
    const Vec3 u = glm::cross(f, right);
    glm::mat3 m;
    m[0] = right;
    m[1] = u;
    m[2] = f;
    return glm::normalize(glm::quat_cast(m));
}

Quat SlerpShortest(const Quat& a, const Quat& bIn, float t) {
    Quat b = bIn;
    if (glm::dot(a, b) < 0.0f) b = -b;
    const float cosAngle = glm::dot(a, b);
    Quat q;
    if (cosAngle > 1.0f - glm::epsilon<float>()) {
        // Nearly the same rotation: a straight mix is as good and cannot divide by a vanishing sine.
        q = Quat(glm::mix(a.w, b.w, t), glm::mix(a.x, b.x, t), glm::mix(a.y, b.y, t), glm::mix(a.z, b.z, t));
    } else {
        const float angle = stable::Acos(cosAngle);
        q = (stable::Sin((1.0f - t) * angle) * a + stable::Sin(t * angle) * b) / stable::Sin(angle);
    }
    return glm::normalize(q);
}

Color HsvToRgb(float h, float s, float v) {
    h = h - std::floor(h);
    if (h >= 1.0f) h = 0.0f;
    const float c = v * s;
    const float hp = h * 6.0f;
    const float x = c * (1.0f - std::fabs(std::fmod(hp, 2.0f) - 1.0f));
    float r = 0, g = 0, b = 0;
    if (hp < 1) {
        r = c;
        g = x;
    } else if (hp < 2) {
        r = x;
        g = c;
    } else if (hp < 3) {
        g = c;
        b = x;
    } else if (hp < 4) {
        g = x;
        b = c;
    } else if (hp < 5) {
        r = x;
        b = c;
    } else {
        r = c;
        b = x;
    }
    const float m = v - c;
    return {r + m, g + m, b + m, 1.0f};
}

}  // namespace munch
