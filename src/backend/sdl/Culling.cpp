/*
 * Adds and subtracts the matrix's rows to get the planes that Outside tests.
 */
#include "backend/sdl/Culling.h"

namespace munch {

ViewVolume::ViewVolume(const Mat4& m) {
    const Vec4 x{m[0][0], m[1][0], m[2][0], m[3][0]};
    const Vec4 y{m[0][1], m[1][1], m[2][1], m[3][1]};
    const Vec4 z{m[0][2], m[1][2], m[2][2], m[3][2]};
    const Vec4 w{m[0][3], m[1][3], m[2][3], m[3][3]};
    planes_ = {w + x, w - x, w + y, w - y, w + z, w - z};
    // Unit normals make plane distances comparable with a sphere's radius; a zero normal stays
    // undivided.
    for (Vec4& plane : planes_) {
        const float length = glm::length(Vec3(plane));
        if (length > 0.0f) plane /= length;
    }
}

}  // namespace munch
