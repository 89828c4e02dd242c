// Trigger volumes, rigid bodies and the fixed-step world that moves them and reports entries.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace munch {

class PhysicsWorld;

namespace detail {
// The world's bookkeeping index of a registered component. Copying a component copies its
// configuration only, so the copy starts unregistered.
struct PhysicsHandle {
    int32_t index = -1;
    PhysicsHandle() = default;
    PhysicsHandle(const PhysicsHandle&) {}
    PhysicsHandle& operator=(const PhysicsHandle&) { return *this; }
};
}  // namespace detail

// A sphere or capsule that reports entries of other volumes to the components of its scene object.
// It has no physical response: nothing is pushed apart.
class TriggerVolume : public Component {
    MUNCH_COMPONENT(TriggerVolume)
public:
    enum class Shape { Sphere, Capsule };

    static constexpr uint32_t kDefaultLayer = 1u;
    static constexpr uint32_t kAllLayers = 0xffffffffu;

    TriggerVolume() = default;
    TriggerVolume(const TriggerVolume&) = default;
    ~TriggerVolume() override;

    // Where the volume sits in its node's local space; the node's scale scales it. A capsule's height
    // is its full length along its direction (0 x, 1 y, 2 z), end caps included.
    void SetSphere(const Vec3& localCenter, float r);
    void SetCapsule(const Vec3& localCenter, float r, float fullHeight, int axis);
    Shape shape() const { return shape_; }
    const Vec3& center() const { return center_; }
    float radius() const { return radius_; }
    float height() const { return height_; }
    int direction() const { return direction_; }

    // Two volumes meet only when each one's collidesWith has a bit of the other's layer, so either side
    // can opt out of a pairing (leaves keep their own layer out of collidesWith and never test each other).
    // A registered volume changes its pairings from the next step on.
    uint32_t layer() const { return layer_; }
    uint32_t collidesWith() const { return collidesWith_; }
    void SetLayer(uint32_t layer);
    void SetCollidesWith(uint32_t mask);

    bool enabled() const { return enabled_; }
    // Switching off forgets everything the volume overlaps, so switching it on again over something
    // already inside reports that as a new entry (an eat volume opened over a leaf eats the leaf).
    void SetEnabled(bool on);
    // Declares the last move a jump: the next step tests where the volume is, not the way it came.
    void ResetSweep();
    bool isRegistered() const { return handle_.index >= 0; }

    // The volume in world space: a segment from `a` to `b` (a point for a sphere) grown by `radius`.
    struct WorldShape {
        Vec3 a{0.0f};
        Vec3 b{0.0f};
        float radius = 0.0f;
    };
    WorldShape ComputeWorldShape() const;

    void OnActivate() override;
    void OnDeactivate() override;

private:
    friend class PhysicsWorld;
    // A registered volume's world keeps what its step needs of these in the volume's slot; every change
    // goes through a setter, which tells the world.
    Shape shape_ = Shape::Sphere;
    Vec3 center_{0.0f};
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
    uint32_t layer_ = kDefaultLayer;
    uint32_t collidesWith_ = kAllLayers;
    bool enabled_ = true;
    detail::PhysicsHandle handle_;
};

// A body the world can move. Our content keeps bodies kinematic (moved by game code) until the
// winner's booster makes one dynamic, and uses no gravity; both defaults reflect that.
class RigidBody : public Component {
    MUNCH_COMPONENT(RigidBody)
public:
    bool isKinematic = true;
    float mass = 1.0f;
    bool useGravity = false;
    // World units per second, in world space.
    Vec3 velocity{0.0f};

    RigidBody() = default;
    RigidBody(const RigidBody& other);
    ~RigidBody() override;

    // Continuous force: accumulated and applied over the next physics step (velocity += force / mass
    // × step), then cleared. A kinematic body ignores forces, as does one without a positive mass.
    void AddForce(const Vec3& force);
    // Becoming kinematic drops the velocity and any pending force: from then on only game code moves it.
    void SetKinematic(bool kinematic);
    const Vec3& pendingForce() const { return force_; }

    void OnActivate() override;
    void OnDeactivate() override;

private:
    friend class PhysicsWorld;
    Vec3 force_{0.0f};
    detail::PhysicsHandle handle_;
};

// Owns the registered volumes and bodies; each fixed step moves dynamic bodies, finds the volumes that
// came to overlap (also those that passed through each other between steps) and reports the entries.
class PhysicsWorld {
public:
    PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;
    ~PhysicsWorld();

    void Step(float dt);
    // Forgets every volume and body (engine shutdown); the components are left unregistered.
    void Clear();

    Vec3 gravity{0.0f, -9.81f, 0.0f};
    // A volume that moved farther than this in one step is taken to have jumped there (a vine looping
    // back behind the last one), not to have swept through everything on the way. Zero turns sweeping off.
    float maxSweepDistance = 5.0f;

    // The axis along which volumes are kept sorted for the broad phase. Our conveyors run along z and the
    // hamsters stand side by side along x, so x keeps the order stable while leaves travel.
    void SetSortAxis(int axis);
    int sortAxis() const { return sortAxis_; }

    // Registered volumes, enabled or not.
    std::size_t volumeCount() const { return volumeCount_; }
    std::size_t bodyCount() const { return bodies_.size(); }
    // Pairs overlapping after the last step.
    std::size_t overlapCount() const { return pairs_.size(); }
    // Exact shape tests made by the last step (those the broad phase could not rule out).
    std::size_t pairTests() const { return pairTests_; }
    // Whether the two were overlapping after the last step.
    bool AreOverlapping(const TriggerVolume& a, const TriggerVolume& b) const;

private:
    friend class TriggerVolume;
    friend class RigidBody;

    struct PairKey {
        uint64_t lo;
        uint64_t hi;
        auto operator<=>(const PairKey&) const = default;
    };
    // A registered volume has the same index in two arrays: its slot, with its node, where it is and
    // what the step needs to find its proxy; and its record, which only pairs and deliveries read.
    struct VolumeSlot {
        const Node* node = nullptr;  // the volume's, which also names its object
        // Each pair of ends is followed by four bytes, so either can be written and read four lanes at
        // a time from its start: prev[1] and its pad, cur[1] and the radius.
        Vec3 prev[2]{};
        float prevPad = 0.0f;
        Vec3 cur[2]{};
        float radius = 0.0f;
        uint32_t proxy = 0;   // index of its proxy in its bucket's array
        uint32_t bucket = 0;  // at most kMaxBuckets (layer, mask) pairs: BucketFor refuses more
        uint32_t flags = 0;   // of kEnabled...kCarry
    };
    // It is switched on.
    static constexpr uint32_t kEnabled = 1u;
    // Set since the last step (by any setter): the step checks its layer and mask against its bucket's.
    static constexpr uint32_t kRegroup = 4u;
    // Its slot's prev holds where it was at the last step it took part in.
    static constexpr uint32_t kHasPrev = 8u;
    // Took part in the last step: its shape then becomes where it starts in the next one, unless it
    // was declared to have jumped or switched on again since.
    static constexpr uint32_t kCarry = 16u;
    struct VolumeRecord {
        TriggerVolume* volume = nullptr;
        uint64_t order = 0;  // registration serial: the delivery order
        uint64_t key = 0;    // renewed on registration and on every enabling: the identity in pairs
    };
    // A volume's swept bounds in its bucket's sorted array, written by UpdateVolumes through the slot's
    // proxy index four lanes at a time, the fourth lanes holding the slot and whether the volume took
    // part in this step. Aligned so that none straddles two lines.
    struct alignas(32) Proxy {
        float lo[3];
        uint32_t slot;
        float hi[3];
        uint32_t active;
    };
    // Volumes sharing a layer and mask; pairs inside one bucket or between two are only looked for
    // when the masks allow, so content that keeps leaves apart pays nothing for leaf against leaf.
    struct Bucket {
        uint32_t layer;
        uint32_t mask;
        std::vector<Proxy> proxies;
        bool dirty = false;
        float widest[4] = {};  // the largest extent of its active proxies along each axis, this step
    };
    struct Entry {
        uint32_t slotLo, slotHi;
        uint64_t keyLo, keyHi;
        uint64_t orderLo, orderHi;
    };

    void Register(TriggerVolume& v);
    void Unregister(TriggerVolume& v);
    void OnVolumeEnabled(TriggerVolume& v);
    // The volume's shape, switch, layer or mask changed: its slot takes them.
    void OnVolumeChanged(TriggerVolume& v);
    void ForgetSweep(TriggerVolume& v);
    void Register(RigidBody& b);
    void Unregister(RigidBody& b);

    void IntegrateBodies(float dt);
    void UpdateVolumes();
    // From this many volumes on, UpdateVolumes asks ahead for what it is about to read (it says why).
    static constexpr uint32_t kFetchAheadFrom = 4096;
    // A bound on distinct (layer, mask) pairs, far above what any content has.
    static constexpr std::size_t kMaxBuckets = std::size_t{1} << 24;

    uint32_t BucketFor(uint32_t layer, uint32_t mask);
    void AddProxy(uint32_t slotIndex);
    void PrepareBucket(uint32_t bucketIndex);
    // Points the slots of a bucket's proxies at their places again after the array was reordered.
    void IndexProxies(uint32_t bucketIndex);
    void SweepWithin(const Bucket& b);
    void SweepBetween(const Bucket& x, const Bucket& y);
    // SweepBetween for a few proxies against many: each of the few searches the other's sorted array
    // for the proxies that can reach it. False (having tested nothing) when that would look at more
    // proxies than the merged walk.
    bool SearchBetween(const Bucket& x, const Bucket& y);
    void TestPair(uint32_t i, uint32_t j);
    bool SweptInto(const VolumeSlot& a, const VolumeSlot& b) const;
    bool IsCurrent(uint32_t slot, uint64_t key) const;
    void Deliver(uint32_t self, uint64_t selfKey, uint32_t other, uint64_t otherKey);

    std::vector<VolumeSlot> slots_;
    std::vector<VolumeRecord> records_;
    std::vector<uint32_t> freeSlots_;
    std::vector<uint32_t> usedSlots_;  // the slots holding a volume, ascending: the step's walk
    std::vector<Bucket> buckets_;
    std::vector<PairKey> pairs_;     // overlapping after the last step, sorted
    std::vector<PairKey> newPairs_;  // being collected in this step
    std::vector<Entry> entries_;
    std::vector<uint32_t> activeX_, activeY_;  // sized to the largest bucket; only a prefix in use
    std::vector<uint32_t> reach_;              // SearchBetween's range of candidates per proxy
    std::vector<RigidBody*> bodies_;
    uint64_t serial_ = 0;
    std::size_t volumeCount_ = 0;
    std::size_t pairTests_ = 0;
    int sortAxis_ = 0;
    bool stepping_ = false;
};

}  // namespace munch
