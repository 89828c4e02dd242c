/*
 * Projects a node's world matrix onto a direction once, so that many volumes below the node can be
 * bounded from the result.
 */
#include "app/AlongBound.h"

namespace munch {

AlongFrame FrameAlong(const Node& node, const Vec3& from, const Vec3& direction) {
    const Mat4& m = node.WorldMatrix();
    AlongFrame f;
    f.node = &node;
    const Vec3 origin = Vec3(m[3]);
    // An origin at 5 and from at 2 along a unit direction give 3.
    f.base = glm::dot(origin - from, direction);
    f.axes = Vec3(glm::dot(Vec3(m[0]), direction), glm::dot(Vec3(m[1]), direction),
                  glm::dot(Vec3(m[2]), direction));
    f.axesNorm = bounds::Norm1(f.axes);
    f.linear = bounds::Norm1(Vec3(m[0])) + bounds::Norm1(Vec3(m[1])) + bounds::Norm1(Vec3(m[2]));
    f.offset = bounds::Norm1(origin) + bounds::Norm1(from);
    return f;
}

}  // namespace munch
