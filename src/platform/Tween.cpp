/*
 * Moves nodes, or values passed to setters, from a start to an end over time. The Tweens functions
 * fill a record and pass it to TweenSystem::Start, which numbers and appends it. Advance then
 * steps the records, writes the eased value, and finishes with the exact end value and the
 * completion callback. A handle keeps an id rather than a pointer to the record, so it looks the
 * record up on every call and does nothing once the record or the system has gone. Kill and
 * completion only mark a record dead; Compact erases it when a pass ends.
 */
#include "platform/Tween.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/StableMath.h"

namespace munch {

namespace {

// A frame that lands within this many seconds of the end counts as reaching it, so that float frame
// times that add up to a hair under the duration still complete on the expected frame.
constexpr double kEndSlack = 1e-6;

constexpr float kPi = 3.14159265358979f;
// The usual overshoot of the back eases (about 10 %).
constexpr float kBack = 1.70158f;

}  // namespace

// Maps the linear share t to the eased share, 0 to 0 and 1 to 1 up to rounding. Advance clamps t
// to [0, 1] before calling; nothing is clamped here.
float EaseValue(Ease ease, float t) {
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1.0f - (1.0f - t) * (1.0f - t);
        case Ease::InOutQuad: {
            if (t < 0.5f) return 2.0f * t * t;
            // The second half mirrors the first: u runs from 1 down to 0 as t goes from 0.5 to 1.
            // At t = 0.25 the first branch gives 0.125, at t = 0.75 u is 0.5 and the result 0.875.
            const float u = 2.0f - 2.0f * t;
            return 1.0f - u * u * 0.5f;
        }
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic: {
            const float u = 1.0f - t;
            return 1.0f - u * u * u;
        }
        case Ease::InOutCubic: {
            if (t < 0.5f) return 4.0f * t * t * t;
            const float u = 2.0f - 2.0f * t;
            return 1.0f - u * u * u * 0.5f;
        }
        case Ease::InSine:
            return 1.0f - stable::Cos(t * kPi * 0.5f);
        case Ease::OutSine:
            return stable::Sin(t * kPi * 0.5f);
        case Ease::InOutSine:
            return 0.5f - 0.5f * stable::Cos(t * kPi);
        case Ease::InBack:
            return (kBack + 1.0f) * t * t * t - kBack * t * t;
        // Passes 1 before settling: at t = 0.5, u is -0.5 and the result about 1.088. Apply does
        // not clamp the share, so a position really overshoots its target and comes back.
        case Ease::OutBack: {
            const float u = t - 1.0f;
            return 1.0f + (kBack + 1.0f) * u * u * u + kBack * u * u;
        }
    }
    // Reached only by a value that is none of the enumerators, which is then treated as linear.
    return t;
}

// ---- TweenHandle ----

bool TweenHandle::isActive() const {
    // The shared cell holds null after the system is destroyed, so both the cell and what it
    // points to are tested.
    if (!system_ || !*system_) return false;
    const detail::TweenRecord* t = (*system_)->Find(id_);
    // A dead record can still be found until the next Compact, so finding it is not enough.
    return t && !t->dead;
}

void TweenHandle::Kill() const {
    if (!system_ || !*system_) return;
    // Only marked here: the record may be in the middle of an Advance, which removes it afterwards.
    if (detail::TweenRecord* t = (*system_)->Find(id_)) {
        t->dead = true;
        (*system_)->hasDead_ = true;
        // A killed tween does not report completion, and whatever the callback captured is let go
        // now rather than at the next Compact.
        t->onComplete = nullptr;
    }
}

TweenHandle TweenHandle::SetEase(Ease ease) const {
    if (system_ && *system_)
        if (detail::TweenRecord* t = (*system_)->Find(id_); t && !t->dead) t->ease = ease;
    return *this;
}

TweenHandle TweenHandle::SetDelay(float seconds) const {
    // The delay is subtracted from the time since the start, so changing it midway shifts a
    // running tween: at 1 s elapsed, a new delay of 0.5 s puts it 0.5 s into its motion.
    if (system_ && *system_)
        if (detail::TweenRecord* t = (*system_)->Find(id_); t && !t->dead) t->delay = std::max(seconds, 0.0f);
    return *this;
}

TweenHandle TweenHandle::OnComplete(InlineCallback callback) const {
    if (system_ && *system_)
        if (detail::TweenRecord* t = (*system_)->Find(id_); t && !t->dead)
            t->onComplete = std::move(callback);
    return *this;
}

// ---- TweenSystem ----

TweenSystem::TweenSystem() : self_(std::make_shared<TweenSystem*>(this)) {
    // Enough for every tween a race runs at once, so that starting one mid-race rarely reallocates.
    tweens_.reserve(256);
}

TweenSystem::~TweenSystem() {
    *self_ = nullptr;
}

TweenHandle TweenSystem::Start(detail::TweenRecord record) {
    // Without a target to die with, or a node to move, it could never be stopped safely.
    if (!record.target || !record.target->object) return {};
    if (record.property != detail::TweenProperty::Custom && !record.node) return {};
    // Ids rise with each append and Compact keeps the order, so the vector stays sorted by id. The
    // binary search in Find and the early break in Advance both depend on that.
    record.id = nextId_++;
    record.elapsed = 0.0;
    record.dead = false;
    tweens_.push_back(std::move(record));
    return TweenHandle(self_, tweens_.back().id);
}

// The pointer is good only until the vector next grows or is compacted, so look it up again
// instead of keeping it. Dead records are returned too; callers test the flag.
detail::TweenRecord* TweenSystem::Find(uint64_t id) {
    if (id == 0) return nullptr;
    auto it = std::lower_bound(tweens_.begin(), tweens_.end(), id,
                               [](const detail::TweenRecord& t, uint64_t key) { return t.id < key; });
    return it != tweens_.end() && it->id == id ? &*it : nullptr;
}

std::size_t TweenSystem::activeCount() const {
    return static_cast<std::size_t>(
        std::count_if(tweens_.begin(), tweens_.end(), [](const detail::TweenRecord& t) { return !t.dead; }));
}

namespace {
// Uses the first setter that is set, in this order. Values of every width travel in a Vec4: a
// float in x, a Vec2 in x and y.
void CallSetter(const detail::TweenRecord& t, const Vec4& v) {
    if (t.setter) {
        t.setter(v);
    } else if (t.floatSetter) {
        t.floatSetter(v.x);
    } else if (t.vec2Setter) {
        t.vec2Setter(Vec2(v));
    }
}
}  // namespace

void TweenSystem::Apply(detail::TweenRecord& t, float share) {
    using detail::TweenProperty;
    const Vec4 value = t.from + (t.to - t.from) * share;
    switch (t.property) {
        case TweenProperty::Position:
            t.node->SetPosition(Vec3(value));
            break;
        case TweenProperty::LocalPosition:
            t.node->SetLocalPosition(Vec3(value));
            break;
        case TweenProperty::LocalZ: {
            // Read back x and y every frame: other code may move them while z is tweened.
            Vec3 p = t.node->localPosition();
            p.z = value.x;
            t.node->SetLocalPosition(p);
            break;
        }
        case TweenProperty::Rotation:
            t.node->SetRotation(SlerpShortest(t.fromRotation, t.toRotation, share));
            break;
        case TweenProperty::LocalRotation:
            t.node->SetLocalRotation(SlerpShortest(t.fromRotation, t.toRotation, share));
            break;
        case TweenProperty::Custom:
            CallSetter(t, value);
            break;
    }
}

void TweenSystem::ApplyEnd(detail::TweenRecord& t) {
    using detail::TweenProperty;
    // The exact target, not the interpolation at 1, which rounding may leave a hair off.
    switch (t.property) {
        case TweenProperty::Position:
            t.node->SetPosition(Vec3(t.to));
            break;
        case TweenProperty::LocalPosition:
            t.node->SetLocalPosition(Vec3(t.to));
            break;
        case TweenProperty::LocalZ: {
            Vec3 p = t.node->localPosition();
            p.z = t.to.x;
            t.node->SetLocalPosition(p);
            break;
        }
        case TweenProperty::Rotation:
            t.node->SetRotation(t.toRotation);
            break;
        case TweenProperty::LocalRotation:
            t.node->SetLocalRotation(t.toRotation);
            break;
        case TweenProperty::Custom:
            CallSetter(t, t.to);
            break;
    }
}

void TweenSystem::Advance(float dt) {
    // A callback that steps the tweens again would see half-advanced records; ignore it.
    if (advancing_) return;
    // Written as a negation so that a NaN step becomes zero as well as a negative one. A zero step
    // still runs the pass, so a tween of zero duration with no delay completes in it.
    if (!(dt > 0.0f)) dt = 0.0f;

    // Runs on every way out, including an exception from a callback; otherwise advancing_ would
    // stay set and each later Advance would return at once.
    struct Guard {
        TweenSystem& system;
        ~Guard() {
            system.advancing_ = false;
            system.Compact();
        }
    } guard{*this};
    advancing_ = true;

    // Tweens made by callbacks during this pass are appended with higher ids; they wait for the next.
    const uint64_t firstNewId = nextId_;
    for (std::size_t i = 0; i < tweens_.size(); ++i) {
        // Indexed, and the reference never held across a callback: callbacks may append and reallocate.
        detail::TweenRecord& t = tweens_[i];
        // The ids are sorted, so everything from here on is new as well.
        if (t.id >= firstNewId) break;
        if (t.dead) continue;
        // The target has been destroyed: the tween ends without a final value or a callback, and
        // before its node pointer or setter is used.
        if (!t.target || !t.target->object) {
            t.dead = true;
            hasDead_ = true;
            t.onComplete = nullptr;
            continue;
        }
        t.elapsed += static_cast<double>(dt);
        const double active = t.elapsed - static_cast<double>(t.delay);
        if (active + kEndSlack < 0.0) continue;

        const double duration = static_cast<double>(t.duration);
        // A duration of zero or less goes straight to the end. With a delay of 0.5 and a duration
        // of 1, an elapsed time of 0.75 gives p = 0.25, which InQuad turns into a share of 0.0625.
        if (duration > 0.0 && active + kEndSlack < duration) {
            // The slack lets active be a hair below zero here, hence the clamp.
            const float p = static_cast<float>(std::clamp(active / duration, 0.0, 1.0));
            Apply(t, EaseValue(t.ease, p));
            continue;
        }
        ApplyEnd(t);
        t.dead = true;
        hasDead_ = true;
        // Moved to a local first: the callback may start tweens and so reallocate the vector,
        // which would otherwise move the function while it runs.
        InlineCallback callback = std::move(t.onComplete);
        t.onComplete = nullptr;
        if (callback) callback();
    }
}

// Drops every tween without calling its completion callback. When called during a pass, tweens
// started after it in the same callback are not marked and live on.
void TweenSystem::Clear() {
    if (advancing_) {
        // Inside a callback: the pass in progress still walks the vector, so only mark; it compacts.
        for (auto& t : tweens_) {
            t.dead = true;
            t.onComplete = nullptr;
        }
        hasDead_ = true;
        return;
    }
    tweens_.clear();
}

void TweenSystem::Compact() {
    if (!hasDead_) return;
    hasDead_ = false;
    std::erase_if(tweens_, [](const detail::TweenRecord& t) { return t.dead; });
}

// ---- Tweens ----

namespace Tweens {

namespace {

// The node is its own target, so the liveness test in Advance also guards the raw node pointer.
detail::TweenRecord NodeRecord(Node& node, detail::TweenProperty property, float duration) {
    detail::TweenRecord r;
    r.property = property;
    r.target = node.Token();
    r.node = &node;
    r.duration = duration;
    return r;
}

}  // namespace

TweenHandle Move(Node& node, const Vec3& to, float duration) {
    detail::TweenRecord r = NodeRecord(node, detail::TweenProperty::Position, duration);
    // The start is read now, not when a delay runs out: a node moved during the delay jumps back
    // to this position on the tween's first step.
    r.from = Vec4(node.position(), 0.0f);
    r.to = Vec4(to, 0.0f);
    return Engine::Get().tweens().Start(std::move(r));
}

TweenHandle LocalMove(Node& node, const Vec3& to, float duration) {
    detail::TweenRecord r = NodeRecord(node, detail::TweenProperty::LocalPosition, duration);
    r.from = Vec4(node.localPosition(), 0.0f);
    r.to = Vec4(to, 0.0f);
    return Engine::Get().tweens().Start(std::move(r));
}

TweenHandle LocalMoveZ(Node& node, float to, float duration) {
    detail::TweenRecord r = NodeRecord(node, detail::TweenProperty::LocalZ, duration);
    // The z value travels in the x slot, where the LocalZ cases of Apply and ApplyEnd read it.
    r.from.x = node.localPosition().z;
    r.to.x = to;
    return Engine::Get().tweens().Start(std::move(r));
}

TweenHandle Rotate(Node& node, const Quat& to, float duration) {
    detail::TweenRecord r = NodeRecord(node, detail::TweenProperty::Rotation, duration);
    r.fromRotation = node.rotation();
    // ApplyEnd writes this rotation to the node as it is, so it is brought to unit length here.
    r.toRotation = glm::normalize(to);
    return Engine::Get().tweens().Start(std::move(r));
}

TweenHandle Rotate(Node& node, const Vec3& toEulerDegrees, float duration) {
    return Rotate(node, EulerToQuat(toEulerDegrees), duration);
}

TweenHandle LocalRotate(Node& node, const Quat& to, float duration) {
    detail::TweenRecord r = NodeRecord(node, detail::TweenProperty::LocalRotation, duration);
    r.fromRotation = node.localRotation();
    r.toRotation = glm::normalize(to);
    return Engine::Get().tweens().Start(std::move(r));
}

TweenHandle LocalRotate(Node& node, const Vec3& toEulerDegrees, float duration) {
    return LocalRotate(node, EulerToQuat(toEulerDegrees), duration);
}

// The getter is called once, here, for the start value; later changes to the variable are
// overwritten by the setter. The tween ends with the owner, so anything else the setter refers to
// must live at least as long as the tween.
TweenHandle FloatTo(const Object& owner, const std::function<float()>& getter,
                    std::function<void(float)> setter, float to, float duration) {
    detail::TweenRecord r;
    r.target = owner.Token();
    r.duration = duration;
    r.from.x = getter();
    r.to.x = to;
    r.floatSetter = std::move(setter);
    return Engine::Get().tweens().Start(std::move(r));
}

TweenHandle Vec2To(const Object& owner, const std::function<Vec2()>& getter, std::function<void(Vec2)> setter,
                   const Vec2& to, float duration) {
    detail::TweenRecord r;
    r.target = owner.Token();
    r.duration = duration;
    r.from = Vec4(getter(), 0.0f, 0.0f);
    r.to = Vec4(to, 0.0f, 0.0f);
    r.vec2Setter = std::move(setter);
    return Engine::Get().tweens().Start(std::move(r));
}

}  // namespace Tweens

}  // namespace munch
