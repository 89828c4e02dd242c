#include "platform/Physics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>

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

using Lanes = float __attribute__((vector_size(16)));
Lanes LoadLanes(const void* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void StoreLanes(void* p, Lanes v) {
    std::memcpy(p, &v, sizeof v);
}
Lanes Spread(float f) {
    return Lanes{f, f, f, f};
}
// a < b ? a : b and a > b ? a : b lane by lane, which is what the SSE minimum and maximum do.
Lanes Min(Lanes a, Lanes b) {
#if defined(__SSE__)
    return __builtin_ia32_minps(a, b);
#else
    return a < b ? a : b;
#endif
}
Lanes Max(Lanes a, Lanes b) {
#if defined(__SSE__)
    return __builtin_ia32_maxps(a, b);
#else
    return a > b ? a : b;
#endif
}
using LaneMask = int32_t __attribute__((vector_size(16)));
bool All(LaneMask m) {
#if defined(__SSE__)
    return __builtin_ia32_movmskps(std::bit_cast<Lanes>(m)) == 0xf;
#else
    uint64_t halves[2];
    std::memcpy(halves, &m, sizeof halves);
    return (halves[0] & halves[1]) == ~uint64_t{0};
#endif
}
// The lanes with the fourth one holding `bits`.
Lanes WithLastLane(Lanes v, uint32_t bits) {
    v[3] = std::bit_cast<float>(bits);
    return v;
}
// Whether every lane of both is finite: x - x is 0 for a finite x and NaN for an infinite or NaN one.
bool AllFinite(Lanes a, Lanes b) {
    return All((a - a) + (b - b) == Spread(0.0f));
}
// std::max(glm::dot(d0, d0), glm::dot(d1, d1)) > limit over the first three lanes, each dot summed in
// glm's order (x + y) + z.
bool EitherLongerThan(Lanes d0, Lanes d1, float limit) {
    const Lanes q0 = d0 * d0;
    const Lanes q1 = d1 * d1;
    const Lanes xy = __builtin_shufflevector(q0, q1, 0, 4, 1, 5);  // x0 x1 y0 y1
    const Lanes z = __builtin_shufflevector(q0, q1, 2, 6, 2, 6);   // z0 z1
    const Lanes dots = (xy + __builtin_shufflevector(xy, xy, 2, 3, 2, 3)) + z;
    return std::max(dots[0], dots[1]) > limit;
}

// A volume's world shape in two four-lane halves, as it lies in a slot: a and the first lane of b, then
// b and the radius.
struct ShapeLanes {
    Lanes front;
    Lanes back;
};

// The volume's shape placed by its node's world matrix `m`, kept in lanes from here to the slot (a
// shape stored as scalars and read back four lanes wide waits for the stores to reach the cache).
ShapeLanes ShapeIn(const TriggerVolume& v, const Mat4& m) {
    // m × (centre, 1) four lanes at a time, summed as glm sums it, (m0 x + m1 y) + (m2 z + m3).
    const Lanes m0 = LoadLanes(&m[0]);
    const Lanes m1 = LoadLanes(&m[1]);
    const Lanes m2 = LoadLanes(&m[2]);
    const Lanes m3 = LoadLanes(&m[3]);
    const Vec3& centre = v.center();
    const Lanes c = (m0 * Spread(centre.x) + m1 * Spread(centre.y)) + (m2 * Spread(centre.z) + m3);
    // The length of a basis column is the node's scale along that local axis; without a rotated,
    // non-uniformly scaled parent it is the absolute lossy scale. The square root rounds monotonically,
    // so the root of the largest square is the largest root: one root where only the largest counts.
    const float s2[3] = {glm::dot(Vec3(m[0]), Vec3(m[0])), glm::dot(Vec3(m[1]), Vec3(m[1])),
                         glm::dot(Vec3(m[2]), Vec3(m[2]))};
    const float r = std::max(v.radius(), 0.0f);
    auto point = [&c](float radius) {
        return ShapeLanes{__builtin_shufflevector(c, c, 0, 1, 2, 0),
                          __builtin_shufflevector(c, Spread(radius), 0, 1, 2, 4)};
    };
    if (v.shape() == TriggerVolume::Shape::Sphere)
        return point(r * std::sqrt(std::max({s2[0], s2[1], s2[2]})));
    const int axis = std::clamp(v.direction(), 0, 2);
    // Scaling along the axis stretches the capsule; the cross axes fatten it.
    const float worldRadius = r * std::sqrt(std::max(s2[(axis + 1) % 3], s2[(axis + 2) % 3]));
    const float stretch = std::sqrt(s2[axis]);
    const float half = std::max(0.0f, 0.5f * v.height() * stretch - worldRadius);
    if (half == 0.0f || stretch == 0.0f) return point(worldRadius);
    const Lanes along = LoadLanes(&m[axis]) * Spread(half / stretch);
    const Lanes a = c - along;
    const Lanes b = c + along;
    return {__builtin_shufflevector(a, b, 0, 1, 2, 4),
            __builtin_shufflevector(b, Spread(worldRadius), 0, 1, 2, 4)};
}

// Asks the memory system for every line of a node (see UpdateVolumes).
[[gnu::always_inline]] inline void FetchNode(const Node* n) {
    const char* at = reinterpret_cast<const char*>(static_cast<const SceneObject*>(n));
    __builtin_prefetch(at, 1);
    __builtin_prefetch(at + 64, 1);
    __builtin_prefetch(at + 128, 1);
    static_assert(sizeof(Node) <= 192, "a node spans at most three lines");
}

// The volume's shape where its node is now.
ShapeLanes PlacedShape(const TriggerVolume& v, const Node& n) {
    return ShapeIn(v, n.WorldMatrix());
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// TriggerVolume

TriggerVolume::~TriggerVolume() {
    if (isRegistered() && Engine::Exists()) Engine::Get().physics().Unregister(*this);
}

void TriggerVolume::SetSphere(const Vec3& localCenter, float r) {
    shape_ = Shape::Sphere;
    center_ = localCenter;
    radius_ = r;
    if (isRegistered()) Engine::Get().physics().OnVolumeChanged(*this);
}

void TriggerVolume::SetCapsule(const Vec3& localCenter, float r, float fullHeight, int axis) {
    shape_ = Shape::Capsule;
    center_ = localCenter;
    radius_ = r;
    height_ = fullHeight;
    direction_ = axis;
    if (isRegistered()) Engine::Get().physics().OnVolumeChanged(*this);
}

void TriggerVolume::SetLayer(uint32_t layer) {
    layer_ = layer;
    if (isRegistered()) Engine::Get().physics().OnVolumeChanged(*this);
}

void TriggerVolume::SetCollidesWith(uint32_t mask) {
    collidesWith_ = mask;
    if (isRegistered()) Engine::Get().physics().OnVolumeChanged(*this);
}

void TriggerVolume::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (!isRegistered()) return;
    PhysicsWorld& world = Engine::Get().physics();
    world.OnVolumeChanged(*this);
    if (on) world.OnVolumeEnabled(*this);
}

void TriggerVolume::ResetSweep() {
    if (isRegistered()) Engine::Get().physics().ForgetSweep(*this);
}

TriggerVolume::WorldShape TriggerVolume::ComputeWorldShape() const {
    const ShapeLanes w = PlacedShape(*this, node());
    return {Vec3(w.front[0], w.front[1], w.front[2]), Vec3(w.back[0], w.back[1], w.back[2]), w.back[3]};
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
    // Room for a shipped race (42 trigger volumes on level 1, 186 on level 12); a bigger one grows these
    // while it is built, not while it runs.
    slots_.reserve(1024);
    records_.reserve(1024);
    freeSlots_.reserve(1024);
    usedSlots_.reserve(1024);
    pairs_.reserve(256);
    newPairs_.reserve(256);
    entries_.reserve(64);
    activeX_.reserve(256);
    activeY_.reserve(256);
    reach_.reserve(256);
    bodies_.reserve(64);
}

PhysicsWorld::~PhysicsWorld() {
    Clear();
}

void PhysicsWorld::Clear() {
    for (VolumeRecord& r : records_)
        if (r.volume) r.volume->handle_.index = -1;
    for (RigidBody* b : bodies_) b->handle_.index = -1;
    slots_.clear();
    records_.clear();
    freeSlots_.clear();
    usedSlots_.clear();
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
    if (buckets_.size() >= kMaxBuckets)
        throw std::length_error("physics: more than 16 777 216 (layer, mask) pairs in one world");
    buckets_.push_back(Bucket{layer, mask, {}, false});
    buckets_.back().proxies.reserve(64);
    return static_cast<uint32_t>(buckets_.size() - 1);
}

void PhysicsWorld::AddProxy(uint32_t slotIndex) {
    VolumeSlot& s = slots_[slotIndex];
    // Unplaced until its first step: at the far end of the order, out of every sweep.
    std::vector<Proxy>& p = buckets_[s.bucket].proxies;
    s.proxy = static_cast<uint32_t>(p.size());
    p.push_back(Proxy{{kInf, kInf, kInf}, slotIndex, {kInf, kInf, kInf}, 0});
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
        records_.emplace_back();
    }
    VolumeSlot& s = slots_[index];
    s = VolumeSlot{};
    s.node = &v.node();
    VolumeRecord& r = records_[index];
    r.volume = &v;
    r.order = ++serial_;
    r.key = r.order;
    s.bucket = BucketFor(v.layer_, v.collidesWith_);
    AddProxy(index);
    v.handle_.index = static_cast<int32_t>(index);
    OnVolumeChanged(v);
    s.flags &= ~kRegroup;
    usedSlots_.insert(std::lower_bound(usedSlots_.begin(), usedSlots_.end(), index), index);
    ++volumeCount_;
}

void PhysicsWorld::Unregister(TriggerVolume& v) {
    if (!v.isRegistered()) return;
    const auto index = static_cast<uint32_t>(v.handle_.index);
    v.handle_.index = -1;
    if (index >= records_.size() || records_[index].volume != &v) return;
    buckets_[slots_[index].bucket].dirty = true;  // its proxy goes at the next step
    // Clearing the serials makes every pair and entry that names this slot stale, and its proxy too.
    slots_[index] = VolumeSlot{};
    records_[index] = VolumeRecord{};
    freeSlots_.push_back(index);
    usedSlots_.erase(std::lower_bound(usedSlots_.begin(), usedSlots_.end(), index));
    --volumeCount_;
}

void PhysicsWorld::OnVolumeEnabled(TriggerVolume& v) {
    const auto index = static_cast<uint32_t>(v.handle_.index);
    records_[index].key = ++serial_;
    slots_[index].flags &= ~(kHasPrev | kCarry);
}

void PhysicsWorld::OnVolumeChanged(TriggerVolume& v) {
    VolumeSlot& s = slots_[static_cast<uint32_t>(v.handle_.index)];
    s.flags = (s.flags & ~kEnabled) | (v.enabled_ ? kEnabled : 0u) | kRegroup;
}

void PhysicsWorld::ForgetSweep(TriggerVolume& v) {
    slots_[static_cast<uint32_t>(v.handle_.index)].flags &= ~(kHasPrev | kCarry);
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
    const uint64_t ka = records_[static_cast<uint32_t>(a.handle_.index)].key;
    const uint64_t kb = records_[static_cast<uint32_t>(b.handle_.index)].key;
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
    // The four-lane reads and writes of the ends below rely on this layout.
    static_assert(offsetof(VolumeSlot, prevPad) == offsetof(VolumeSlot, prev) + sizeof(Vec3[2]));
    static_assert(offsetof(VolumeSlot, cur) == offsetof(VolumeSlot, prevPad) + sizeof(float));
    static_assert(offsetof(VolumeSlot, radius) == offsetof(VolumeSlot, cur) + sizeof(Vec3[2]));
    static_assert(offsetof(Proxy, slot) == offsetof(Proxy, lo) + sizeof(float[3]));
    static_assert(offsetof(Proxy, active) == offsetof(Proxy, hi) + sizeof(float[3]));
    const float limit = std::max(maxSweepDistance, 0.0f);
    const float maxSweep2 = limit * limit;
    for (Bucket& b : buckets_) StoreLanes(b.widest, Spread(0.0f));
    // Nothing in the walk adds or removes slots.
    VolumeSlot* const slots = slots_.data();
    const uint32_t* const used = usedSlots_.data();
    const auto count = static_cast<uint32_t>(usedSlots_.size());
    for (uint32_t k = 0; k < count; ++k) {
        if (count >= kFetchAheadFrom) {
            // Only for races far larger than any level we ship (a benchmark's 64 hamsters of 128 vines,
            // 33 000 volumes): their nodes no longer fit the caches, and this walk would wait on each in
            // turn. So the memory system is asked for each volume's slot and node 32 slots before their
            // turn, for the node's parent 16 before and its grandparent (a leaf's vine) 8 before, each
            // once the link to it has arrived. Every line of a node is asked for: its link, placement,
            // stamps and world matrix are all read or written. Nothing here changes what the walk does.
            if (k + 32 < count) {
                const VolumeSlot& ahead = slots[used[k + 32]];
                __builtin_prefetch(&ahead, 1);
                FetchNode(ahead.node);
            }
            if (k + 16 < count)
                if (const Node* p = slots[used[k + 16]].node->parent()) FetchNode(p);
            if (k + 8 < count)
                if (const Node* p = slots[used[k + 8]].node->parent())
                    if (const Node* g = p->parent()) FetchNode(g);
        }
        const uint32_t i = used[k];
        VolumeSlot& s = slots[i];
        // Last step's shape, read before anything is written to the slot.
        const Lanes last0 = LoadLanes(&s.cur[0]);
        const Lanes last1 = LoadLanes(&s.cur[1]);
        // The switches are written back only when they change: a volume going on as it did writes only
        // its ends.
        const uint32_t was = s.flags;
        uint32_t flags = was;
        const bool carried = was & kCarry;
        if (carried) {
            StoreLanes(&s.prev[0], last0);
            StoreLanes(&s.prev[1], last1);
            flags |= kHasPrev;
        }
        if (was & kRegroup) {
            flags &= ~kRegroup;
            const TriggerVolume& v = *records_[i].volume;
            if (v.layer_ != buckets_[s.bucket].layer || v.collidesWith_ != buckets_[s.bucket].mask) {
                buckets_[s.bucket].dirty = true;
                s.bucket = BucketFor(v.layer_, v.collidesWith_);
                AddProxy(i);
            }
        }
        // A switched-off volume's proxy keeps its last bounds, so switching leaves on and off does not
        // shuffle the order.
        Bucket& b = buckets_[s.bucket];
        Proxy& x = b.proxies[s.proxy];
        x.active = 0;
        if (!(was & kEnabled)) {
            flags &= ~kCarry;
            if (flags != was) s.flags = flags;
            continue;
        }
        const ShapeLanes w = PlacedShape(*records_[i].volume, *s.node);
        if (!AllFinite(w.front, w.back)) {
            // A broken placement takes no part, and must not poison the sorted order.
            flags &= ~(kHasPrev | kCarry);
            if (flags != was) s.flags = flags;
            continue;
        }
        // Written four lanes at a time from the start of each end, the first store's last lane being
        // the second's first.
        StoreLanes(&s.cur[0], w.front);
        StoreLanes(&s.cur[1], w.back);
        Lanes p0 = w.front;
        Lanes p1 = w.back;
        bool restart = !(flags & kHasPrev);
        if (!restart) {
            // The fourth lanes of the two sources differ; they are never read.
            p0 = carried ? last0 : LoadLanes(&s.prev[0]);
            p1 = carried ? last1 : LoadLanes(&s.prev[1]);
            restart = EitherLongerThan(w.front - p0, w.back - p1, maxSweep2);
        }
        if (restart) {
            StoreLanes(&s.prev[0], w.front);
            StoreLanes(&s.prev[1], w.back);
            p0 = w.front;
            p1 = w.back;
        }
        flags |= kCarry;
        if (flags != was) s.flags = flags;
        // The box round both ends, where they were and where they are (the fourth lanes hold
        // neighbouring values and are never read).
        const Lanes r = Spread(w.back[3]);
        const Lanes lo = Min(Min(p0, p1), Min(w.front, w.back)) - r;
        const Lanes hi = Max(Max(p0, p1), Max(w.front, w.back)) + r;
        StoreLanes(b.widest, Max(LoadLanes(b.widest), hi - lo));
        // The proxy's slot and switch take the fourth lanes.
        unsigned char* const bounds = reinterpret_cast<unsigned char*>(&x);
        StoreLanes(bounds + offsetof(Proxy, lo), WithLastLane(lo, x.slot));
        StoreLanes(bounds + offsetof(Proxy, hi), WithLastLane(hi, 1u));
    }
}

void PhysicsWorld::IndexProxies(uint32_t bucketIndex) {
    const std::vector<Proxy>& p = buckets_[bucketIndex].proxies;
    for (uint32_t k = 0; k < p.size(); ++k) slots_[p[k].slot].proxy = k;
}

void PhysicsWorld::PrepareBucket(uint32_t bucketIndex) {
    Bucket& b = buckets_[bucketIndex];
    std::vector<Proxy>& p = b.proxies;
    if (b.dirty) {
        // A proxy is its slot's while the slot holds a volume in this bucket and points at it: one left
        // behind by a volume that went or changed bucket is not (a volume registered into its slot since
        // has a proxy of its own).
        uint32_t kept = 0;
        for (uint32_t k = 0; k < p.size(); ++k) {
            const uint32_t slot = p[k].slot;
            const VolumeSlot& s = slots_[slot];
            if (records_[slot].volume && s.bucket == bucketIndex && s.proxy == k) p[kept++] = p[k];
        }
        p.resize(kept);
        b.dirty = false;
        IndexProxies(bucketIndex);
    }
    // Frame to frame the order barely changes, so insertion sort is nearly linear; a burst of new
    // volumes or a change of axis would make it quadratic, so past a budget of moves it hands over.
    const int axis = sortAxis_;
    Proxy* const q = p.data();
    const auto n = static_cast<uint32_t>(p.size());
    const std::size_t budget = 4 * static_cast<std::size_t>(n) + 256;
    std::size_t moves = 0;
    for (uint32_t i = 1; i < n; ++i) {
        if (!(q[i - 1].lo[axis] > q[i].lo[axis])) continue;  // in order already
        const Proxy x = q[i];
        uint32_t j = i;
        while (j > 0 && q[j - 1].lo[axis] > x.lo[axis]) {
            q[j] = q[j - 1];
            slots_[q[j].slot].proxy = j;
            --j;
            ++moves;
        }
        q[j] = x;
        slots_[x.slot].proxy = j;
        if (moves > budget) {
            std::sort(p.begin(), p.end(),
                      [axis](const Proxy& a, const Proxy& c) { return a.lo[axis] < c.lo[axis]; });
            IndexProxies(bucketIndex);
            break;
        }
    }
}

void PhysicsWorld::SweepWithin(const Bucket& b) {
    const int axis = sortAxis_;
    const Proxy* const p = b.proxies.data();
    const auto n = static_cast<uint32_t>(b.proxies.size());
    if (activeX_.size() < n) activeX_.resize(n);
    uint32_t* const active = activeX_.data();
    uint32_t live = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const Proxy& x = p[k];
        if (!x.active) continue;
        const float start = x.lo[axis];
        for (uint32_t m = 0; m < live;) {
            const Proxy& y = p[active[m]];
            if (y.hi[axis] < start) {
                active[m] = active[--live];
                continue;
            }
            if (BoxesOverlap(x.lo, x.hi, y.lo, y.hi)) TestPair(x.slot, y.slot);
            ++m;
        }
        active[live++] = k;
    }
}

bool PhysicsWorld::SearchBetween(const Bucket& bx, const Bucket& by) {
    const int axis = sortAxis_;
    const bool fewOnX = bx.proxies.size() <= by.proxies.size();
    const Bucket& few = fewOnX ? bx : by;
    const Bucket& many = fewOnX ? by : bx;
    const Proxy* const pf = few.proxies.data();
    const Proxy* const pm = many.proxies.data();
    const auto nf = static_cast<uint32_t>(few.proxies.size());
    const auto nm = static_cast<uint32_t>(many.proxies.size());
    // A proxy of `many` reaches one of `few` along the axis only if it starts no later than that one ends
    // and no earlier than that one's start less the widest extent in `many`. The margin covers the
    // rounding of the extents and of the subtraction: a candidate too many is ruled out below.
    const float widest = many.widest[axis];
    if (reach_.size() < 2 * static_cast<std::size_t>(nf)) reach_.resize(2 * static_cast<std::size_t>(nf));
    uint32_t* const reach = reach_.data();
    std::size_t candidates = 0;
    // `few` is sorted as well, so each range starts at or after the one before (the margin is far
    // larger than the rounding that could make one start a little before the last).
    const Proxy* first = pm;
    for (uint32_t k = 0; k < nf; ++k) {
        const Proxy& x = pf[k];
        if (!x.active) continue;
        const float start = x.lo[axis];
        const float from = start - widest - (std::fabs(start) + widest) * 1e-5f;
        first = std::partition_point(first, pm + nm,
                                     [axis, from](const Proxy& y) { return !(y.lo[axis] >= from); });
        const Proxy* const last = std::partition_point(
            first, pm + nm, [axis, end = x.hi[axis]](const Proxy& y) { return y.lo[axis] <= end; });
        reach[2 * k] = static_cast<uint32_t>(first - pm);
        reach[2 * k + 1] = static_cast<uint32_t>(last - pm);
        candidates += static_cast<std::size_t>(last - first);
    }
    if (candidates > 2 * (static_cast<std::size_t>(nf) + nm) + 64) return false;
    // The merged walk would have met each pair with the proxy that comes later in its order (on equal
    // starts x's side first) as the one visiting: that one goes first to TestPair.
    for (uint32_t k = 0; k < nf; ++k) {
        const Proxy& x = pf[k];
        if (!x.active) continue;
        for (uint32_t m = reach[2 * k]; m < reach[2 * k + 1]; ++m) {
            const Proxy& y = pm[m];
            if (!y.active || !BoxesOverlap(x.lo, x.hi, y.lo, y.hi)) continue;
            const Proxy& onX = fewOnX ? x : y;
            const Proxy& onY = fewOnX ? y : x;
            if (onX.lo[axis] <= onY.lo[axis]) {
                TestPair(onY.slot, onX.slot);
            } else {
                TestPair(onX.slot, onY.slot);
            }
        }
    }
    return true;
}

void PhysicsWorld::SweepBetween(const Bucket& bx, const Bucket& by) {
    if (SearchBetween(bx, by)) return;
    const int axis = sortAxis_;
    const Proxy* const px = bx.proxies.data();
    const Proxy* const py = by.proxies.data();
    const auto nx = static_cast<uint32_t>(bx.proxies.size());
    const auto ny = static_cast<uint32_t>(by.proxies.size());
    if (activeX_.size() < nx) activeX_.resize(nx);
    if (activeY_.size() < ny) activeY_.resize(ny);
    uint32_t* const activeX = activeX_.data();
    uint32_t* const activeY = activeY_.data();
    uint32_t liveX = 0;
    uint32_t liveY = 0;
    // Walks both sorted arrays in one merged order (on equal starts x's side first); each proxy meets the
    // other side's proxies that started before it and have not ended yet. The walk goes in runs: the
    // proxies of one side up to where the other side's next one starts.
    auto visit = [axis, this](const Proxy& x, const Proxy* other, uint32_t* otherActive,
                              uint32_t& otherLive) {
        const float start = x.lo[axis];
        for (uint32_t m = 0; m < otherLive;) {
            const Proxy& y = other[otherActive[m]];
            if (y.hi[axis] < start) {
                otherActive[m] = otherActive[--otherLive];
                continue;
            }
            if (BoxesOverlap(x.lo, x.hi, y.lo, y.hi)) TestPair(x.slot, y.slot);
            ++m;
        }
    };
    uint32_t i = 0;
    uint32_t j = 0;
    while (i < nx && j < ny) {
        for (const float until = py[j].lo[axis]; i < nx && px[i].lo[axis] <= until; ++i) {
            if (!px[i].active) continue;
            if (liveY > 0) visit(px[i], py, activeY, liveY);
            activeX[liveX++] = i;
        }
        if (i == nx) break;
        for (const float until = px[i].lo[axis]; j < ny && py[j].lo[axis] < until; ++j) {
            if (!py[j].active) continue;
            if (liveX > 0) visit(py[j], px, activeX, liveX);
            activeY[liveY++] = j;
        }
    }
    // One side is done: the rest of the other meets only what of the finished side is still open.
    for (; i < nx && liveY > 0; ++i)
        if (px[i].active) visit(px[i], py, activeY, liveY);
    for (; j < ny && liveX > 0; ++j)
        if (py[j].active) visit(py[j], px, activeX, liveX);
}

void PhysicsWorld::TestPair(uint32_t i, uint32_t j) {
    const VolumeSlot& a = slots_[i];
    const VolumeSlot& b = slots_[j];
    if (a.node == b.node) return;  // one object's volumes ignore each other
    ++pairTests_;
    const VolumeRecord& ra = records_[i];
    const VolumeRecord& rb = records_[j];
    const PairKey key{std::min(ra.key, rb.key), std::max(ra.key, rb.key)};
    const float reach = a.radius + b.radius;
    const bool now = SegmentSegment2(a.cur[0], a.cur[1], b.cur[0], b.cur[1]) <= reach * reach;
    if (now) newPairs_.push_back(key);
    if (std::binary_search(pairs_.begin(), pairs_.end(), key)) return;  // was inside already
    if (!now && !SweptInto(a, b)) return;
    const bool aFirst = ra.order < rb.order;
    const VolumeRecord& lo = aFirst ? ra : rb;
    const VolumeRecord& hi = aFirst ? rb : ra;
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
    if (slot >= records_.size()) return false;
    const VolumeRecord& r = records_[slot];
    return r.volume && r.key == key && r.volume->enabled();
}

void PhysicsWorld::Deliver(uint32_t self, uint64_t selfKey, uint32_t other, uint64_t otherKey) {
    // By index and re-checked each time: a callback may add components or register volumes (which can
    // move records_), or switch either volume off.
    for (std::size_t c = 0;; ++c) {
        if (!IsCurrent(self, selfKey) || !IsCurrent(other, otherKey)) return;
        const SceneObject& owner = records_[self].volume->sceneObject();
        if (c >= owner.components().size()) return;
        Component& target = *owner.components()[c];
        if (target.isLive()) target.OnTriggerEntry(*records_[other].volume);
    }
}

}  // namespace munch
