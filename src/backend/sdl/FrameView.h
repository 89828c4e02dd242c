// What every pass of a 3D frame needs of the camera and the light, worked out once per frame.
#pragma once

#include "platform/Math.h"

namespace munch {

struct FrameView {
    Mat4 viewProjection{1.0f};
    Vec3 eye{0.0f};
    Vec3 forward{0.0f, 0.0f, 1.0f};
    Vec3 right{1.0f, 0.0f, 0.0f};
    Vec3 up{0.0f, 1.0f, 0.0f};
    // Pixels covered by one world unit one unit in front of the camera.
    float pixelsPerUnit = 1.0f;

    Vec3 toLight{0.0f, 1.0f, 0.0f};
    Vec3 lightColor{1.0f};
    Vec3 skyLight{0.5f};
    Vec3 groundLight{0.4f};
    Vec3 rimColor{1.0f};
    // The sky's colours; the horizon is also the fog's.
    Vec3 horizon{1.0f};
    Vec3 zenith{1.0f};
    float fogStart = 0.0f, fogEnd = 1.0f;
};

}  // namespace munch
