// Tweens: timed interpolations of node placement and UI rectangles, with completion callbacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/InlineCallback.h"
#include "platform/Math.h"
#include "platform/Object.h"

namespace munch {

class Node;
class TweenSystem;

// How a tween's progress p in [0, 1] maps to the share of the way covered.
enum class Ease {
    Linear,
    InQuad,
    OutQuad,  // the default: quick start, soft landing
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
    InBack,   // pulls back a little before leaving
    OutBack,  // overshoots a little before settling
};

// The eased share for progress `t`; every ease maps 0 to 0 and 1 to 1.
float EaseValue(Ease ease, float t);

// A weak handle to a running tween. Copies refer to the same tween; once the tween has completed, been
// killed or lost its target, the handle is inactive and every call on it is a harmless no-op. It also
// stays safe after the engine that made it is gone.
class TweenHandle {
public:
    TweenHandle() = default;

    bool isActive() const;
    // Stops the tween where it is, without running its completion callback.
    void Kill() const;

    // Fluent set-up, meant right after the tween is made (before its first frame); later calls still
    // take effect from the next frame on.
    TweenHandle SetEase(Ease ease) const;
    // Seconds of scaled game time before the tween starts moving; nothing is written meanwhile.
    TweenHandle SetDelay(float seconds) const;
    // Runs once, right after the end value has been written. Not run on Kill, Clear or a lost target.
    // A callable of up to InlineCallback::kInlineSize bytes is kept without allocating.
    TweenHandle OnComplete(InlineCallback callback) const;

private:
    friend class TweenSystem;
    TweenHandle(std::shared_ptr<TweenSystem*> system, uint64_t id) : system_(std::move(system)), id_(id) {}

    // Points at the system while it lives; the system clears it on destruction.
    std::shared_ptr<TweenSystem*> system_;
    uint64_t id_ = 0;
};

namespace detail {

enum class TweenProperty { Position, LocalPosition, LocalZ, Rotation, LocalRotation, Custom };

// One running tween as the system stores it. Vectors and floats use the leading components of
// from/to; rotations use fromRotation/toRotation.
struct TweenRecord {
    uint64_t id = 0;
    TweenProperty property = TweenProperty::Custom;
    // The target's life token: the tween dies with its target and never touches it afterwards.
    TokenRef target;
    Node* node = nullptr;
    // Custom only: one of the three, by the value the property takes. The float and 2-D setters are kept
    // as given, so that a small lambda stays inside its std::function and starting a tween allocates nothing.
    std::function<void(const Vec4&)> setter;
    std::function<void(float)> floatSetter;
    std::function<void(Vec2)> vec2Setter;
    Vec4 from{0.0f};
    Vec4 to{0.0f};
    Quat fromRotation{1.0f, 0.0f, 0.0f, 0.0f};
    Quat toRotation{1.0f, 0.0f, 0.0f, 0.0f};
    // Double so that sixty frames of 1/60 s add up to one second without drift.
    double elapsed = 0.0;
    float duration = 0.0f;
    float delay = 0.0f;
    Ease ease = Ease::OutQuad;
    bool dead = false;
    InlineCallback onComplete;
};

}  // namespace detail

// Owns and advances every running tween, in creation order, once per frame (after animation).
class TweenSystem {
public:
    TweenSystem();
    TweenSystem(const TweenSystem&) = delete;
    TweenSystem& operator=(const TweenSystem&) = delete;
    ~TweenSystem();

    // Starts a tween described by `record` (its id and progress are filled in here). The start value
    // must already be captured: tweens begin from the value at creation.
    TweenHandle Start(detail::TweenRecord record);

    // Moves every tween by `dt` scaled seconds; completion callbacks run in here.
    void Advance(float dt);
    // Drops every tween without running callbacks; safe from inside a callback.
    void Clear();

    std::size_t activeCount() const;

private:
    friend class TweenHandle;
    detail::TweenRecord* Find(uint64_t id);
    void Apply(detail::TweenRecord& t, float share);
    void ApplyEnd(detail::TweenRecord& t);
    void Compact();

    // Sorted by id (creation order): new tweens are appended and removal keeps the order.
    std::vector<detail::TweenRecord> tweens_;
    uint64_t nextId_ = 1;
    bool advancing_ = false;
    // Whether some record is dead and waits for Compact.
    bool hasDead_ = false;
    std::shared_ptr<TweenSystem*> self_;
};

// What game code calls; each starts a tween on the running engine's tween system. Starting a tween on a
// property does not stop other tweens on it: all run, and the one created last writes last each frame.
namespace Tweens {

// World position.
TweenHandle Move(Node& node, const Vec3& to, float duration);
TweenHandle LocalMove(Node& node, const Vec3& to, float duration);
// Only the z of the local position: x and y stay free for others to change while it runs.
TweenHandle LocalMoveZ(Node& node, float to, float duration);
// World rotation, turning the shortest way.
TweenHandle Rotate(Node& node, const Quat& to, float duration);
TweenHandle Rotate(Node& node, const Vec3& toEulerDegrees, float duration);
TweenHandle LocalRotate(Node& node, const Quat& to, float duration);
TweenHandle LocalRotate(Node& node, const Vec3& toEulerDegrees, float duration);

// Any float or 2-D property reached through a getter and a setter, e.g. a UI rectangle's anchored
// position or size, or a volume. The getter is read once, now, for the start value. The tween lives
// as long as `owner`, and the setter only runs while it does, so it may capture the owner by reference.
TweenHandle FloatTo(const Object& owner, const std::function<float()>& getter,
                    std::function<void(float)> setter, float to, float duration);
TweenHandle Vec2To(const Object& owner, const std::function<Vec2()>& getter, std::function<void(Vec2)> setter,
                   const Vec2& to, float duration);

}  // namespace Tweens

}  // namespace munch
