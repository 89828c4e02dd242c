// A scene object's place in the hierarchy: parent, children, local and world placement.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/OwnerList.h"

namespace munch {

class SceneObject;
class Scene;

// A node's children in sibling order.
using ChildList = OwnerList<SceneObject, 2>;

// The base of every scene object (and only of scene objects): its Object part is the scene object's,
// so a handle to a node holds its object's token and reports the object as its target.
class Node : public Object {
public:
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node() override;

    // The object whose node this is: a node is made only as a scene object's base (the constructor
    // is the object's alone). Defined at the end of SceneObject.h.
    inline SceneObject& sceneObject() const;

    // Hierarchy.
    Node* parent() const { return parent_; }
    const ChildList& childObjects() const { return children_; }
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
    const Vec3& localPosition() const { return localTranslation_.position; }
    // Only the last column of the local matrix depends on the position, and the position is that
    // column, so the first three columns of the world matrix stay as they are.
    void SetLocalPosition(const Vec3& p) {
        localTranslation_.position = p;
        translationOnly_ |= matrixStamp_ != 0;
        matrixStamp_ = 0;
        ++placementEpoch_;
    }
    const Quat& localRotation() const { return localRotation_; }
    void SetLocalRotation(const Quat& q) {
        localRotation_ = glm::normalize(q);
        LocalChanged();
    }
    Vec3 localEulerAngles() const { return QuatToEuler(localRotation_); }
    void SetLocalEulerAngles(const Vec3& degrees) {
        localRotation_ = EulerToQuat(degrees);
        LocalChanged();
    }
    const Vec3& localScale() const { return localScale_; }
    void SetLocalScale(const Vec3& s) {
        localScale_ = s;
        LocalChanged();
    }

    // World placement. The world matrix is kept once computed, with a stamp from one counter; a local
    // change or a new parent only clears this node's own stamp, and a query walks up to the root,
    // recomputing a node whose parent carries a newer stamp than the one it was computed from. Moving
    // a vine therefore costs nothing for its leaves until someone asks where they are, and the values
    // are the ones an uncached walk would give, bit for bit.
    // - The local matrix is not kept: its first three columns are made from the rotation and scale
    //   each time a world matrix is (the same arithmetic, so the same bits); a flag found on the first
    //   query after a change skips that for an exact identity.
    // - Every placement or parent change bumps one global epoch: a node found current in this epoch is
    //   still current, so the walk up stops there (the leaves of one vine, asked in a row, walk only
    //   up to their vine).
    // - A new local position changes only the translation column of the local matrix; when only that
    //   column changed, and the parent's rotation and scale columns did not, the world matrix's last
    //   column is all that is made again: a vine moved each frame, and every node below it, remakes one
    //   column each.
    // The world rotation is computed through the parents on each call (few ask for it, and none every
    // frame for many nodes).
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

private:
    friend class SceneObject;
    friend class Scene;
    friend class SceneManager;
    friend SceneObject& Clone(const SceneObject&, Node*);

    Node() = default;

    // A moved node costs nothing more than forgetting its own stamp: every world query walks up to the
    // root, and a node whose parent has a newer computation than the one it was computed from computes
    // again. Stamps come from one counter, so a stamp names one computation; 0 is none.
    void ForgetWorld() {
        matrixStamp_ = 0;
        translationOnly_ = false;
        ++placementEpoch_;
    }
    // The local rotation or scale changed: whether they are the identity's is found again on the next
    // world query.
    void LocalChanged() {
        matrixStamp_ = 0;
        linearKnown_ = false;
        translationOnly_ = false;
        ++placementEpoch_;
    }
    // Finds, if it is not known, whether the first three columns of the local matrix are the identity's.
    void CheckLocalLinear() const;
    // The first three columns of LocalMatrix(), made from the rotation and scale with the same
    // arithmetic, so the same bits. They are not kept (the node is smaller for it): a vine's move
    // remakes its leaves' world matrices from them.
    void LocalLinear(Vec4 (&out)[3]) const;
    // Recomputes this node's world matrix if it is stale; its parent's must be current.
    void RefreshWorldMatrix() const;
    // WorldMatrix() for a node not checked in this epoch: this node and its parent directly (a leaf's
    // spawn root and its vine, under a conveyor already checked), anything further up through
    // WalkWorldMatrices().
    const Mat4& RefreshWorldMatrices() const;
    // Up to the root (or to a node already checked in this epoch), then down again refreshing each node.
    const Mat4& WalkWorldMatrices() const;
    // Calls `f` with the list that holds this node's object (its parent's children, or its scene's
    // roots); false, without calling it, for an object in neither. Defined in Scene.h.
    template <class F>
    bool WithSiblings(F&& f);

    Node* parent_ = nullptr;
    // The last column of the local matrix, (position, 1), kept as such so that a move writes only
    // the position and the column is read four lanes at a time.
    struct Translation {
        Vec3 position{0.0f};
        float one = 1.0f;
    };
    Translation localTranslation_;
    // Only the position changed since the world matrix was last made: unless the parent's changed
    // too, only its last column is made again (the others are what they were, bit for bit).
    mutable bool translationOnly_ = false;
    // Whether linearIsIdentity_ holds for the current rotation and scale.
    mutable bool linearKnown_ = false;
    // The first three columns of the local matrix are the identity's, bit for bit: they need not be
    // made from the rotation and scale.
    mutable bool linearIsIdentity_ = false;
    Vec3 localScale_{1.0f};
    Quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    // Every change of any node's placement or parent bumps the epoch. A node whose world matrix was
    // found current in this epoch is still current, so a query stops walking up at it: the leaves of
    // one vine, asked one after the other, walk only as far as their vine.
    static inline uint64_t placementEpoch_ = 1;
    mutable uint64_t matrixCheckedEpoch_ = 0;
    mutable uint64_t matrixStamp_ = 0;
    mutable uint64_t matrixParentStamp_ = 0;
    // Renewed whenever the first three columns of the world matrix (rotation and scale) change, bit for
    // bit; and the parent's as of the last time this node made its own first three columns. While both
    // hold, a child whose own rotation and scale stayed makes only its last column again.
    mutable uint64_t linearStamp_ = 0;
    mutable uint64_t matrixParentLinear_ = 0;
    mutable Mat4 worldMatrix_{1.0f};
    ChildList children_;
};

}  // namespace munch
