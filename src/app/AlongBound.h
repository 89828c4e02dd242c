// Where a sphere volume's centre can be along a direction, from the local placements below a node.
#pragma once

#include <cmath>

#include "platform/Math.h"
#include "platform/Node.h"
#include "platform/Physics.h"

namespace munch {

namespace bounds {

inline float Norm1(const Vec3& v) {
    return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z);
}

inline bool IsIdentity(const Quat& q) {
    return q.w == 1.0f && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f;
}

}  // namespace bounds

// A node's world matrix as seen along a direction, measured from a point: a point in the node's own
// space at x lies at base + dot(x, axes) along it. The rest sizes the rounding slack of a bound.
struct AlongFrame {
    const Node* node = nullptr;
    float base = 0.0f;
    Vec3 axes{0.0f};
    float axesNorm = 0.0f;  // the sum of the axes' sizes
    float linear = 0.0f;    // the summed size of the matrix's rotation and scale
    float offset = 0.0f;    // the summed size of the node's and the point's positions
};

AlongFrame FrameAlong(const Node& node, const Vec3& from, const Vec3& direction);

// The frame of `child` (a child of f.node) when the child's placement has no rotation: the child then
// only scales and moves what is below it, axis by axis. Otherwise f itself, which stays with the parent.
inline AlongFrame FrameThrough(const AlongFrame& f, const Node& child) {
    if (!f.node || child.parent() != f.node || !bounds::IsIdentity(child.localRotation())) return f;
    const Vec3& s = child.localScale();
    const Vec3& p = child.localPosition();
    AlongFrame c;
    c.node = &child;
    c.base = f.base + glm::dot(p, f.axes);
    c.axes = s * f.axes;
    c.axesNorm = f.axesNorm * bounds::Norm1(s);
    c.linear = f.linear * bounds::Norm1(s);
    c.offset = f.offset + f.linear * bounds::Norm1(p);
    return c;
}

// The volume's centre lies within `spread + slack` of `along` along the frame's direction, where
// ComputeWorldShape puts it. `slack` covers the rounding of both computations.
struct AlongBound {
    float along = 0.0f;
    float spread = 0.0f;
    float slack = 0.0f;
};

// False when no bound can be had this way: a capsule, a volume that is not below the frame's node
// within four nodes, or a placement on the way that is not finite.
//
// A placement scales a point, rotates it and moves it by its position; a rotation keeps lengths, so
// each placement takes a ball that holds the point to a ball around its position (or, without any
// rotation, to the ball scaled and moved), grown by the scale. A leaf sitting right on its spawn point
// keeps the ball a point all the way up. Inline, as the bot asks for one bound per leaf per frame.
inline bool BoundAlong(const TriggerVolume& volume, const AlongFrame& f, AlongBound& out) {
    if (volume.shape() != TriggerVolume::Shape::Sphere || !f.node) return false;
    constexpr int kMaxDepth = 4;
    Vec3 at = volume.center();  // the ball's centre, in the space of the parent of the last node applied
    float ball = 0.0f;          // its radius
    int depth = 0;
    for (const Node* n = &volume.node(); n != f.node; n = n->parent()) {
        if (!n || ++depth > kMaxDepth) return false;
        const Quat& q = n->localRotation();
        const Vec3& s = n->localScale();
        const Vec3& p = n->localPosition();
        if (bounds::IsIdentity(q)) {
            // A scale that is not finite reaches `at` even where `at` is zero: 0 times it is NaN.
            at = p + s * at;
            if (ball != 0.0f) ball *= bounds::Norm1(s);
        } else {
            // The summed scales bound the largest one and, unlike a maximum, let no NaN through; the
            // rotation takes part only through a zero that stays zero while the rotation is finite.
            const float grow = bounds::Norm1(s) + 0.0f * ((q.w + q.x) + (q.y + q.z));
            ball = grow * (bounds::Norm1(at) + ball);
            at = p;
        }
    }
    out.along = f.base + glm::dot(at, f.axes);
    out.spread = ball * f.axesNorm;
    // Both computations round a few products and sums of these magnitudes, each step to a relative
    // 6e-8; the slack allows a thousand times their total, and a twentieth of a unit on top.
    out.slack = 0.05f + 1e-4f * (f.offset + f.linear * (bounds::Norm1(at) + ball) + std::fabs(out.along));
    return std::isfinite(out.along + out.spread + out.slack);
}

}  // namespace munch
