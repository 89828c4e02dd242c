// A scene object's place in the hierarchy: parent, children, local and world placement.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Math.h"
#include "platform/Object.h"

namespace munch {

class SceneObject;
class Scene;

class Node : public Object {
public:
    explicit Node(SceneObject* owner) : owner_(owner) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node() override;

    SceneObject& sceneObject() const { return *owner_; }

    // Hierarchy.
    Node* parent() const { return parent_; }
    const std::vector<std::unique_ptr<SceneObject>>& childObjects() const { return children_; }
    std::size_t childCount() const { return children_.size(); }
    Node& child(std::size_t i) const;
    Node& root();
    // Moves this node under `newParent` (nullptr: to its scene's roots). With `keepWorld` the world
    // position, rotation and scale stay as they were; otherwise the local ones do.
    void SetParent(Node* newParent, bool keepWorld = true);
    // Leaves the parent for the scene's roots, keeping the world placement.
    void Detach() { SetParent(nullptr, true); }
    int siblingIndex() const;
    void SetSiblingIndex(int index);
    bool IsDescendantOf(const Node& other) const;

    // Local placement.
    const Vec3& localPosition() const { return localPosition_; }
    // Only the last column of the local matrix depends on the position, so a kept local matrix stays
    // valid with that column rewritten (a vine moved each frame does not rebuild its rotation).
    void SetLocalPosition(const Vec3& p) {
        localPosition_ = p;
        localMatrix_[3] = Vec4(p, 1.0f);
        localIsIdentity_ = false;
        matrixStamp_ = 0;
        ++placementEpoch_;
    }
    const Quat& localRotation() const { return localRotation_; }
    void SetLocalRotation(const Quat& q) {
        localRotation_ = glm::normalize(q);
        LocalChanged();
        rotationStamp_ = 0;
    }
    Vec3 localEulerAngles() const { return QuatToEuler(localRotation_); }
    void SetLocalEulerAngles(const Vec3& degrees) {
        localRotation_ = EulerToQuat(degrees);
        LocalChanged();
        rotationStamp_ = 0;
    }
    const Vec3& localScale() const { return localScale_; }
    void SetLocalScale(const Vec3& s) {
        localScale_ = s;
        LocalChanged();
    }

    // World placement. The world matrix and rotation are kept once computed and recomputed when this
    // node's local placement or parent changed, or its parent's were recomputed since; they are the
    // same values an uncached computation through the parents gives.
    Mat4 LocalMatrix() const;
    // Inline for the common case of a node already checked in this epoch (asked again with nothing
    // moved in between).
    const Mat4& WorldMatrix() const {
        if (matrixCheckedEpoch_ == placementEpoch_) return worldMatrix_;
        return RefreshWorldMatrices();
    }
    Vec3 position() const;
    void SetPosition(const Vec3& world);
    Quat rotation() const;
    void SetRotation(const Quat& world);
    Vec3 eulerAngles() const { return QuatToEuler(rotation()); }
    // Product of the scales up the chain (ignores shear from rotated non-uniform parents).
    Vec3 lossyScale() const;

    Vec3 forward() const { return rotation() * kForward; }
    Vec3 up() const { return rotation() * kUp; }
    Vec3 right() const { return rotation() * kRight; }
    void LookAt(const Vec3& worldTarget, const Vec3& up = kUp);
    Vec3 TransformPoint(const Vec3& local) const;
    Vec3 InverseTransformPoint(const Vec3& world) const;
    // Whether the local placement is known to be exactly the identity (zero position, no rotation, unit
    // scale): the world matrix is then the parent's times the identity. False where that is not known
    // yet (the local matrix is made on the first world query after a change) or after SetLocalPosition.
    bool HasIdentityLocal() const { return localMatrixValid_ && localIsIdentity_; }

    // Asks the memory system for what a loop over many nodes (the physics step over its volumes) is
    // about to read, a few nodes ahead: otherwise it waits on each node in turn. PrefetchLink fetches the
    // parent link and what HasIdentityLocal() reads; PrefetchParentWorld, which reads the link and so
    // pays once that has arrived, everything a refresh of the parent's world matrix reads.
    void PrefetchLink() const { __builtin_prefetch(&parent_); }
    void PrefetchParentWorld() const {
        if (const Node* p = parent_) {
            // From the parent link to the end of the local matrix (168 bytes), every 64-byte line.
            const char* from = reinterpret_cast<const char*>(&p->parent_);
            const char* last = reinterpret_cast<const char*>(&p->localMatrix_ + 1) - 1;
            __builtin_prefetch(from);
            __builtin_prefetch(from + 64);
            __builtin_prefetch(from + 128);
            __builtin_prefetch(last);
        }
    }

private:
    friend class SceneObject;
    friend class Scene;
    friend class SceneManager;
    friend SceneObject& Clone(const SceneObject&, Node*);

    // A moved node costs nothing more than forgetting its own stamp: every world query walks up to the
    // root, and a node whose parent has a newer computation than the one it was computed from computes
    // again. Stamps come from one counter, so a stamp names one computation; 0 is none.
    void ForgetWorld() {
        matrixStamp_ = rotationStamp_ = 0;
        ++placementEpoch_;
    }
    // The local placement changed: the local matrix is made again on the next world query.
    void LocalChanged() {
        matrixStamp_ = 0;
        localMatrixValid_ = false;
        ++placementEpoch_;
    }
    // LocalMatrix(), kept between queries: a vine's move recomputes its leaves' world matrices, and
    // their own placement has not changed.
    const Mat4& CachedLocalMatrix() const;
    // Recomputes this node's world matrix if it is stale; its parent's must be current.
    void RefreshWorldMatrix() const;
    // WorldMatrix() for a node not checked in this epoch: this node and its parent directly (a leaf's
    // spawn root and its vine, under a conveyor already checked), anything further up through
    // WalkWorldMatrices().
    const Mat4& RefreshWorldMatrices() const;
    // Up to the root (or to a node already checked in this epoch), then down again refreshing each node.
    const Mat4& WalkWorldMatrices() const;

    SceneObject* owner_;
    // What a world query reads on its way up sits together, ahead of the matrices.
    Node* parent_ = nullptr;
    mutable bool localMatrixValid_ = false;
    mutable bool localIsIdentity_ = false;  // of the kept local matrix, bit for bit
    // Every change of any node's placement or parent bumps the epoch. A node whose world matrix was
    // found current in this epoch is still current, so a query stops walking up at it: the leaves of
    // one vine, asked one after the other, walk only as far as their vine.
    static inline uint64_t placementEpoch_ = 1;
    mutable uint64_t matrixCheckedEpoch_ = 0;
    mutable uint64_t matrixStamp_ = 0;
    mutable uint64_t matrixParentStamp_ = 0;
    mutable Mat4 worldMatrix_{1.0f};
    mutable Mat4 localMatrix_{1.0f};
    mutable Quat worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    mutable uint64_t rotationStamp_ = 0;
    mutable uint64_t rotationParentStamp_ = 0;
    std::vector<std::unique_ptr<SceneObject>> children_;
    Vec3 localPosition_{0.0f};
    Quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 localScale_{1.0f};
};

}  // namespace munch
