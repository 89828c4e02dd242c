#include "platform/Physics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Engine.h"
#include "platform/SceneObject.h"

namespace munch {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// A rotating volume's path is cut into at most this many pieces; anything faster is a spin we accept
// to sample coarsely.
constexpr int kMaxSweepPieces = 32;

float Dot(const Vec3& a, const Vec3& b) {
    return glm::dot(a, b);
}

// Squared distance between segments p1-q1 and p2-q2 (either may be a point).
float SegmentSegment2(const Vec3& p1, const Vec3& q1, const Vec3& p2, const Vec3& q2) {
    constexpr float eps = 1e-12f;
    const Vec3 d1 = q1 - p1;
    const Vec3 d2 = q2 - p2;
    const Vec3 r = p1 - p2;
    const float a = Dot(d1, d1);
    const float e = Dot(d2, d2);
    const float f = Dot(d2, r);
    float s = 0.0f;
    float t = 0.0f;
    if (a <= eps && e <= eps) return Dot(r, r);
    if (a <= eps) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        const float c = Dot(d1, r);
        if (e <= eps) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            const float b = Dot(d1, d2);
            const float denom = a * e - b * b;
            // Nearly parallel: any s works as a start, the clamping below finds the closest ends.
            s = denom > 1e-7f * a * e ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0.0f) {
                t = 0.0f;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    const Vec3 diff = (p1 + d1 * s) - (p2 + d2 * t);
    return Dot(diff, diff);
}

// Squared distance between segment a0-a1 and the parallelogram o + u e1 + v e2 (u, v in [0, 1]): what a
// segment sweeps when it translates.
float SegmentParallelogram2(const Vec3& a0, const Vec3& a1, const Vec3& o, const Vec3& e1, const Vec3& e2) {
    float best = std::min({SegmentSegment2(a0, a1, o, o + e1), SegmentSegment2(a0, a1, o + e2, o + e2 + e1),
                           SegmentSegment2(a0, a1, o, o + e2), SegmentSegment2(a0, a1, o + e1, o + e1 + e2)});
    const Vec3 n = glm::cross(e1, e2);
    const float nn = Dot(n, n);
    const float g11 = Dot(e1, e1);
    const float g12 = Dot(e1, e2);
    const float g22 = Dot(e2, e2);
    if (!(nn > 1e-10f * g11 * g22)) return best;  // flat: the edges are the whole of it
    auto inside = [&](const Vec3& p) {
        const Vec3 d = p - o;
        const float d1 = Dot(d, e1);
        const float d2 = Dot(d, e2);
        const float u = (d1 * g22 - d2 * g12) / nn;
        const float v = (d2 * g11 - d1 * g12) / nn;
        return u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f;
    };
    // An end hovering over the face is nearer to the face than to any edge.
    for (const Vec3* p : {&a0, &a1}) {
        if (inside(*p)) {
            const float w = Dot(*p - o, n);
            best = std::min(best, w * w / nn);
        }
    }
    const float da = Dot(a0 - o, n);
    const float db = Dot(a1 - o, n);
    if (da != db && ((da <= 0.0f && db >= 0.0f) || (da >= 0.0f && db <= 0.0f))) {
        const Vec3 x = a0 + (a1 - a0) * (da / (da - db));
        if (inside(x)) return 0.0f;
    }
    return best;
}

// Squared distance between segment a and segment b while b translates by d relative to a.
float SweptDistance2(const Vec3& a0, const Vec3& a1, const Vec3& b0, const Vec3& b1, const Vec3& d) {
    if (b0 == b1) return SegmentSegment2(a0, a1, b0, b0 + d);
    if (a0 == a1) return SegmentSegment2(b0, b1, a0, a0 - d);
    if (Dot(d, d) == 0.0f) return SegmentSegment2(a0, a1, b0, b1);
    return SegmentParallelogram2(a0, a1, b0, b1 - b0, d);
}

bool BoxesOverlap(const float* alo, const float* ahi, const float* blo, const float* bhi) {
    return alo[0] <= bhi[0] && blo[0] <= ahi[0] && alo[1] <= bhi[1] && blo[1] <= ahi[1] && alo[2] <= bhi[2] &&
           blo[2] <= ahi[2];
}

bool Finite(float f) {
    return std::isfinite(f);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// TriggerVolume

TriggerVolume::~TriggerVolume() {
    if (isRegistered() && Engine::Exists()) Engine::Get().physics().Unregister(*this);
}

void TriggerVolume::SetSphere(const Vec3& localCenter, float r) {
    shape = Shape::Sphere;
    center = localCenter;
    radius = r;
}

void TriggerVolume::SetCapsule(const Vec3& localCenter, float r, float fullHeight, int axis) {
    shape = Shape::Capsule;
    center = localCenter;
    radius = r;
    height = fullHeight;
    direction = axis;
}

void TriggerVolume::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (on && isRegistered()) Engine::Get().physics().OnVolumeEnabled(*this);
}

void TriggerVolume::ResetSweep() {
    if (isRegistered()) Engine::Get().physics().ForgetSweep(*this);
}

TriggerVolume::WorldShape TriggerVolume::ComputeWorldShape() const {
    const Mat4& m = node().WorldMatrix();
    const Vec3 c = Vec3(m * Vec4(center, 1.0f));
    // The length of a basis column is the node's scale along that local axis; without a rotated,
    // non-uniformly scaled parent it is the absolute lossy scale. The square root rounds monotonically,
    // so the root of the largest square is the largest root: one root where only the largest counts.
    const float s2[3] = {glm::dot(Vec3(m[0]), Vec3(m[0])), glm::dot(Vec3(m[1]), Vec3(m[1])),
                         glm::dot(Vec3(m[2]), Vec3(m[2]))};
    const float r = std::max(radius, 0.0f);
    if (shape == Shape::Sphere) return {c, c, r * std::sqrt(std::max({s2[0], s2[1], s2[2]}))};
    const int axis = std::clamp(direction, 0, 2);
    // Scaling along the axis stretches the capsule; the cross axes fatten it.
    const float worldRadius = r * std::sqrt(std::max(s2[(axis + 1) % 3], s2[(axis + 2) % 3]));
    const float stretch = std::sqrt(s2[axis]);
    const float half = std::max(0.0f, 0.5f * height * stretch - worldRadius);
    if (half == 0.0f || stretch == 0.0f) return {c, c, worldRadius};
    const Vec3 along = Vec3(m[axis]) * (half / stretch);
    return {c - along, c + along, worldRadius};
}

void TriggerVolume::OnActivate() {
    Engine::Get().physics().Register(*this);
}

void TriggerVolume::OnDeactivate() {
    if (isRegistered()) Engine::Get().physics().Unregister(*this);
}

// ---------------------------------------------------------------------------------------------------
// RigidBody

RigidBody::RigidBody(const RigidBody& other)
    : Component(other),
      isKinematic(other.isKinematic),
      mass(other.mass),
      useGravity(other.useGravity),
      velocity(other.velocity) {}

RigidBody::~RigidBody() {
    if (handle_.index >= 0 && Engine::Exists()) Engine::Get().physics().Unregister(*this);
}

void RigidBody::AddForce(const Vec3& force) {
    if (isKinematic) return;
    force_ += force;
}

void RigidBody::SetKinematic(bool kinematic) {
    isKinematic = kinematic;
    if (kinematic) {
        velocity = Vec3(0.0f);
        force_ = Vec3(0.0f);
    }
}

void RigidBody::OnActivate() {
    Engine::Get().physics().Register(*this);
}

void RigidBody::OnDeactivate() {
    force_ = Vec3(0.0f);
    if (handle_.index >= 0) Engine::Get().physics().Unregister(*this);
}

// ---------------------------------------------------------------------------------------------------
// PhysicsWorld: registration

PhysicsWorld::PhysicsWorld() {
    // Room for a usual race; a bigger one grows these while it is built, not while it runs.
    slots_.reserve(1024);
    freeSlots_.reserve(1024);
    pairs_.reserve(256);
    newPairs_.reserve(256);
    entries_.reserve(64);
    activeX_.reserve(256);
    activeY_.reserve(256);
    bodies_.reserve(64);
}

PhysicsWorld::~PhysicsWorld() {
    Clear();
}

void PhysicsWorld::Clear() {
    for (VolumeSlot& s : slots_)
        if (s.volume) s.volume->handle_.index = -1;
    for (RigidBody* b : bodies_) b->handle_.index = -1;
    slots_.clear();
    freeSlots_.clear();
    buckets_.clear();
    pairs_.clear();
    newPairs_.clear();
    entries_.clear();
    bodies_.clear();
    volumeCount_ = 0;
    pairTests_ = 0;
}

uint32_t PhysicsWorld::BucketFor(uint32_t layer, uint32_t mask) {
    for (std::size_t i = 0; i < buckets_.size(); ++i)
        if (buckets_[i].layer == layer && buckets_[i].mask == mask) return static_cast<uint32_t>(i);
    buckets_.push_back(Bucket{layer, mask, {}, false});
    buckets_.back().proxies.reserve(64);
    return static_cast<uint32_t>(buckets_.size() - 1);
}

void PhysicsWorld::AddProxy(uint32_t slotIndex) {
    const VolumeSlot& s = slots_[slotIndex];
    // Unplaced until its first step: at the far end of the order, out of every sweep.
    buckets_[s.bucket].proxies.push_back(
        Proxy{{kInf, kInf, kInf}, {kInf, kInf, kInf}, slotIndex, 0, s.order});
}

void PhysicsWorld::Register(TriggerVolume& v) {
    if (v.isRegistered()) return;
    uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        index = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    VolumeSlot& s = slots_[index];
    s = VolumeSlot{};
    s.volume = &v;
    s.owner = &v.sceneObject();
    s.order = ++serial_;
    s.key = s.order;
    s.layer = v.layer;
    s.mask = v.collidesWith;
    s.bucket = BucketFor(s.layer, s.mask);
    AddProxy(index);
    v.handle_.index = static_cast<int32_t>(index);
    ++volumeCount_;
}

void PhysicsWorld::Unregister(TriggerVolume& v) {
    if (!v.isRegistered()) return;
    const auto index = static_cast<uint32_t>(v.handle_.index);
    v.handle_.index = -1;
    if (index >= slots_.size() || slots_[index].volume != &v) return;
    VolumeSlot& s = slots_[index];
    buckets_[s.bucket].dirty = true;  // its proxy goes at the next step
    // Clearing the serials makes every pair, entry and proxy that names this slot stale.
    s = VolumeSlot{};
    freeSlots_.push_back(index);
    --volumeCount_;
}

void PhysicsWorld::OnVolumeEnabled(TriggerVolume& v) {
    VolumeSlot& s = slots_[static_cast<uint32_t>(v.handle_.index)];
    s.key = ++serial_;
    s.hasPrev = false;
}

void PhysicsWorld::ForgetSweep(TriggerVolume& v) {
    slots_[static_cast<uint32_t>(v.handle_.index)].hasPrev = false;
}

void PhysicsWorld::Register(RigidBody& b) {
    if (b.handle_.index >= 0) return;
    b.handle_.index = static_cast<int32_t>(bodies_.size());
    bodies_.push_back(&b);
}

void PhysicsWorld::Unregister(RigidBody& b) {
    const int32_t index = b.handle_.index;
    if (index < 0 || static_cast<std::size_t>(index) >= bodies_.size() || bodies_[index] != &b) {
        b.handle_.index = -1;
        return;
    }
    bodies_[index] = bodies_.back();
    bodies_[index]->handle_.index = index;
    bodies_.pop_back();
    b.handle_.index = -1;
}

void PhysicsWorld::SetSortAxis(int axis) {
    sortAxis_ = std::clamp(axis, 0, 2);
}

bool PhysicsWorld::AreOverlapping(const TriggerVolume& a, const TriggerVolume& b) const {
    if (!a.isRegistered() || !b.isRegistered()) return false;
    const uint64_t ka = slots_[static_cast<uint32_t>(a.handle_.index)].key;
    const uint64_t kb = slots_[static_cast<uint32_t>(b.handle_.index)].key;
    const PairKey key{std::min(ka, kb), std::max(ka, kb)};
    return std::binary_search(pairs_.begin(), pairs_.end(), key);
}

// ---------------------------------------------------------------------------------------------------
// PhysicsWorld: the step

void PhysicsWorld::Step(float dt) {
    if (stepping_) return;  // an entry callback cannot nest a step inside this one
    stepping_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{stepping_};

    IntegrateBodies(dt);
    UpdateVolumes();

    pairTests_ = 0;
    newPairs_.clear();
    entries_.clear();
    for (uint32_t i = 0; i < buckets_.size(); ++i) PrepareBucket(i);
    for (std::size_t i = 0; i < buckets_.size(); ++i) {
        for (std::size_t j = i; j < buckets_.size(); ++j) {
            const Bucket& x = buckets_[i];
            const Bucket& y = buckets_[j];
            if (!(x.mask & y.layer) || !(y.mask & x.layer)) continue;
            if (i == j) {
                SweepWithin(x);
            } else {
                SweepBetween(x, y);
            }
        }
    }
    std::sort(newPairs_.begin(), newPairs_.end());
    pairs_.swap(newPairs_);

    for (VolumeSlot& s : slots_) {
        if (!s.active) continue;
        s.prev[0] = s.cur[0];
        s.prev[1] = s.cur[1];
        s.hasPrev = true;
    }

    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return a.orderLo != b.orderLo ? a.orderLo < b.orderLo : a.orderHi < b.orderHi;
    });
    // Callbacks may switch volumes off, register new ones or deactivate objects; every delivery
    // re-checks both volumes, so nothing is reported about a volume that is gone or was switched off.
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        const Entry en = entries_[e];
        Deliver(en.slotLo, en.keyLo, en.slotHi, en.keyHi);
        Deliver(en.slotHi, en.keyHi, en.slotLo, en.keyLo);
    }
}

void PhysicsWorld::IntegrateBodies(float dt) {
    for (RigidBody* b : bodies_) {
        if (b->isKinematic) {
            b->force_ = Vec3(0.0f);
            continue;
        }
        Vec3 acceleration = b->mass > 0.0f ? b->force_ / b->mass : Vec3(0.0f);
        if (b->useGravity) acceleration += gravity;
        b->force_ = Vec3(0.0f);
        b->velocity += acceleration * dt;
        // A body at rest is not written back: the round trip through the parent's inverse would drift.
        if (b->velocity == Vec3(0.0f)) continue;
        Node& n = b->node();
        n.SetPosition(n.position() + b->velocity * dt);
    }
}

void PhysicsWorld::UpdateVolumes() {
    const float limit = std::max(maxSweepDistance, 0.0f);
    const float maxSweep2 = limit * limit;
    // Volumes and their nodes are spread over the heap: each is fetched some slots ahead of its turn,
    // and the parent (a leaf's vine) once the node's parent link is in.
    constexpr uint32_t kAhead = 8;
    constexpr uint32_t kParentAhead = 4;
    const auto count = static_cast<uint32_t>(slots_.size());
    for (uint32_t i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            const VolumeSlot& f = slots_[i + kAhead];
            if (f.volume) {
                __builtin_prefetch(f.volume);
                __builtin_prefetch(reinterpret_cast<const char*>(f.volume) + sizeof(TriggerVolume) - 1);
                f.owner->node().PrefetchWorld();
            }
        }
        if (i + kParentAhead < count) {
            const VolumeSlot& f = slots_[i + kParentAhead];
            if (f.volume) f.owner->node().PrefetchParentWorld();
        }
        VolumeSlot& s = slots_[i];
        if (!s.volume) continue;
        const TriggerVolume& v = *s.volume;
        if (v.layer != s.layer || v.collidesWith != s.mask) {
            buckets_[s.bucket].dirty = true;
            s.layer = v.layer;
            s.mask = v.collidesWith;
            s.bucket = BucketFor(s.layer, s.mask);
            AddProxy(i);
        }
        s.active = false;
        if (!v.enabled()) continue;
        const TriggerVolume::WorldShape w = v.ComputeWorldShape();
        if (!IsFinite(w.a) || !IsFinite(w.b) || !Finite(w.radius)) {
            // A broken placement takes no part, and must not poison the sorted order.
            s.hasPrev = false;
            continue;
        }
        s.cur[0] = w.a;
        s.cur[1] = w.b;
        s.radius = w.radius;
        if (!s.hasPrev) {
            s.prev[0] = s.cur[0];
            s.prev[1] = s.cur[1];
        } else {
            const Vec3 d0 = s.cur[0] - s.prev[0];
            const Vec3 d1 = s.cur[1] - s.prev[1];
            if (std::max(Dot(d0, d0), Dot(d1, d1)) > maxSweep2) {
                s.prev[0] = s.cur[0];
                s.prev[1] = s.cur[1];
            }
        }
        s.active = true;
    }
}

void PhysicsWorld::PrepareBucket(uint32_t bucketIndex) {
    Bucket& b = buckets_[bucketIndex];
    std::vector<Proxy>& p = b.proxies;
    if (b.dirty) {
        p.erase(std::remove_if(p.begin(), p.end(),
                               [&](const Proxy& x) {
                                   const VolumeSlot& s = slots_[x.slot];
                                   return s.order != x.order || s.bucket != bucketIndex;
                               }),
                p.end());
        b.dirty = false;
    }
    for (Proxy& x : p) {
        const VolumeSlot& s = slots_[x.slot];
        x.active = s.active ? 1u : 0u;
        // A switched-off volume keeps its last bounds, so switching leaves on and off does not shuffle
        // the order.
        if (!s.active) continue;
        for (int k = 0; k < 3; ++k) {
            x.lo[k] = std::min({s.prev[0][k], s.prev[1][k], s.cur[0][k], s.cur[1][k]}) - s.radius;
            x.hi[k] = std::max({s.prev[0][k], s.prev[1][k], s.cur[0][k], s.cur[1][k]}) + s.radius;
        }
    }
    // Frame to frame the order barely changes, so insertion sort is nearly linear; a burst of new
    // volumes or a change of axis would make it quadratic, so past a budget of moves it hands over.
    const int axis = sortAxis_;
    const std::size_t budget = 4 * p.size() + 256;
    std::size_t moves = 0;
    for (std::size_t i = 1; i < p.size(); ++i) {
        const Proxy x = p[i];
        std::size_t j = i;
        while (j > 0 && p[j - 1].lo[axis] > x.lo[axis]) {
            p[j] = p[j - 1];
            --j;
            ++moves;
        }
        p[j] = x;
        if (moves > budget) {
            std::sort(p.begin(), p.end(),
                      [axis](const Proxy& a, const Proxy& c) { return a.lo[axis] < c.lo[axis]; });
            break;
        }
    }
}

void PhysicsWorld::SweepWithin(const Bucket& b) {
    const int axis = sortAxis_;
    const std::vector<Proxy>& p = b.proxies;
    activeX_.clear();
    for (uint32_t k = 0; k < p.size(); ++k) {
        const Proxy& x = p[k];
        if (!x.active) continue;
        for (std::size_t m = 0; m < activeX_.size();) {
            const Proxy& y = p[activeX_[m]];
            if (y.hi[axis] < x.lo[axis]) {
                activeX_[m] = activeX_.back();
                activeX_.pop_back();
                continue;
            }
            if (BoxesOverlap(x.lo, x.hi, y.lo, y.hi)) TestPair(x.slot, y.slot);
            ++m;
        }
        activeX_.push_back(k);
    }
}

void PhysicsWorld::SweepBetween(const Bucket& bx, const Bucket& by) {
    const int axis = sortAxis_;
    const std::vector<Proxy>& px = bx.proxies;
    const std::vector<Proxy>& py = by.proxies;
    activeX_.clear();
    activeY_.clear();
    // Walks both sorted arrays in one merged order; each proxy meets the other side's proxies that
    // started before it and have not ended yet.
    auto visit = [axis, this](const std::vector<Proxy>& own, uint32_t k, std::vector<uint32_t>& ownActive,
                              const std::vector<Proxy>& other, std::vector<uint32_t>& otherActive) {
        const Proxy& x = own[k];
        if (!x.active) return;
        for (std::size_t m = 0; m < otherActive.size();) {
            const Proxy& y = other[otherActive[m]];
            if (y.hi[axis] < x.lo[axis]) {
                otherActive[m] = otherActive.back();
                otherActive.pop_back();
                continue;
            }
            if (BoxesOverlap(x.lo, x.hi, y.lo, y.hi)) TestPair(x.slot, y.slot);
            ++m;
        }
        ownActive.push_back(k);
    };
    uint32_t i = 0;
    uint32_t j = 0;
    while (i < px.size() || j < py.size()) {
        if (j >= py.size() || (i < px.size() && px[i].lo[axis] <= py[j].lo[axis])) {
            visit(px, i++, activeX_, py, activeY_);
        } else {
            visit(py, j++, activeY_, px, activeX_);
        }
    }
}

void PhysicsWorld::TestPair(uint32_t i, uint32_t j) {
    const VolumeSlot& a = slots_[i];
    const VolumeSlot& b = slots_[j];
    if (a.owner == b.owner) return;
    ++pairTests_;
    const PairKey key{std::min(a.key, b.key), std::max(a.key, b.key)};
    const float reach = a.radius + b.radius;
    const bool now = SegmentSegment2(a.cur[0], a.cur[1], b.cur[0], b.cur[1]) <= reach * reach;
    if (now) newPairs_.push_back(key);
    if (std::binary_search(pairs_.begin(), pairs_.end(), key)) return;  // was inside already
    if (!now && !SweptInto(a, b)) return;
    const bool aFirst = a.order < b.order;
    const VolumeSlot& lo = aFirst ? a : b;
    const VolumeSlot& hi = aFirst ? b : a;
    entries_.push_back(Entry{aFirst ? i : j, aFirst ? j : i, lo.key, hi.key, lo.order, hi.order});
}

bool PhysicsWorld::SweptInto(const VolumeSlot& a, const VolumeSlot& b) const {
    const Vec3 da0 = a.cur[0] - a.prev[0];
    const Vec3 da1 = a.cur[1] - a.prev[1];
    const Vec3 db0 = b.cur[0] - b.prev[0];
    const Vec3 db1 = b.cur[1] - b.prev[1];
    const Vec3 zero(0.0f);
    if (da0 == zero && da1 == zero && db0 == zero && db1 == zero) return false;
    const float reach = a.radius + b.radius;
    const float reach2 = reach * reach;
    // Within one piece each volume is taken to translate by the move of its middle; a volume that turns
    // or stretches is cut into pieces short enough for that to hold to within a fraction of a radius.
    const float turn = std::max(glm::length(da1 - da0), glm::length(db1 - db0));
    int pieces = 1;
    if (turn > 0.0f) {
        const float step = std::max(0.5f * std::min(a.radius, b.radius), 1e-4f);
        pieces =
            static_cast<int>(std::clamp(std::ceil(turn / step), 1.0f, static_cast<float>(kMaxSweepPieces)));
    }
    const Vec3 relative = ((db0 + db1) - (da0 + da1)) * (0.5f / static_cast<float>(pieces));
    for (int k = 0; k < pieces; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(pieces);
        const Vec3 a0 = glm::mix(a.prev[0], a.cur[0], t);
        const Vec3 a1 = glm::mix(a.prev[1], a.cur[1], t);
        const Vec3 b0 = glm::mix(b.prev[0], b.cur[0], t);
        const Vec3 b1 = glm::mix(b.prev[1], b.cur[1], t);
        if (SweptDistance2(a0, a1, b0, b1, relative) <= reach2) return true;
    }
    return false;
}

bool PhysicsWorld::IsCurrent(uint32_t slot, uint64_t key) const {
    if (slot >= slots_.size()) return false;
    const VolumeSlot& s = slots_[slot];
    return s.volume && s.key == key && s.volume->enabled();
}

void PhysicsWorld::Deliver(uint32_t self, uint64_t selfKey, uint32_t other, uint64_t otherKey) {
    // By index and re-checked each time: a callback may add components or register volumes (which can
    // move slots_), or switch either volume off.
    for (std::size_t c = 0;; ++c) {
        if (!IsCurrent(self, selfKey) || !IsCurrent(other, otherKey)) return;
        const SceneObject& owner = slots_[self].volume->sceneObject();
        if (c >= owner.components().size()) return;
        Component& target = *owner.components()[c];
        if (target.isLive()) target.OnTriggerEntry(*slots_[other].volume);
    }
}

}  // namespace munch
