// What a frame leaves out: bounding spheres wholly outside the view volume.
#pragma once

#include <array>

#include "platform/Math.h"

namespace munch {

class ViewVolume {
public:
    // The six planes of the view volume, normals inwards, from the view-projection matrix.
    explicit ViewVolume(const Mat4& viewProjection);
    // Whether the sphere lies wholly outside one of the planes.
    bool Outside(const Vec3& centre, float radius) const {
        for (const Vec4& plane : planes_)
            if (glm::dot(Vec3(plane), centre) + plane.w < -radius) return true;
        return false;
    }

private:
    std::array<Vec4, 6> planes_;
};

}  // namespace munch
