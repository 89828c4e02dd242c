/*
 * Moves nodes about the tree and turns local position, rotation and scale into world ones. A
 * SceneObject is owned by its parent node's children_ or, without a parent, by its scene's roots_,
 * and reparenting hands that ownership over. World matrices are cached and refreshed from the
 * ancestors down: stamps tell a node whether its parent's matrix, or only that matrix's last
 * column, has changed since it was last used, and an epoch spares ancestors already checked.
 */
#include "platform/Node.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/Scene.h"
#include "platform/SceneObject.h"

namespace munch {

// Defined where SceneObject is complete, since destroying children_ deletes the objects it owns.
Node::~Node() = default;

Node& Node::child(std::size_t i) const {
    return children_.at(i)->node();
}

Node& Node::root() {
    Node* n = this;
    while (n->parent_) n = n->parent_;
    return *n;
}

// A node counts as its own descendant, so SetParent also refuses to put a node under itself.
bool Node::IsDescendantOf(const Node& other) const {
    for (const Node* n = this; n; n = n->parent_)
        if (n == &other) return true;
    return false;
}

void Node::SetParent(Node* newParent, bool keepWorld) {
    if (newParent == parent_) return;
    if (newParent && newParent->IsDescendantOf(*this)) return;  // would make a cycle
    SceneObject& owner = sceneObject();
    // A root outside any scene sits in no sibling list, so there is no owner to take it from.
    if (!parent_ && !owner.scene()) return;
    // Read before parent_ changes, because all three are worked out through the old parent.
    const Vec3 worldPos = position();
    const Quat worldRot = rotation();
    const Vec3 worldScale = lossyScale();

    std::unique_ptr<SceneObject> self;
    WithSiblings([&](auto& from) {
        auto it = std::find_if(from.begin(), from.end(), [&](const auto& p) { return p.get() == &owner; });
        if (it == from.end()) return;
        self = std::move(*it);
        from.erase(it);
    });
    if (!self) return;

    // Without a new parent the object becomes a root of the scene it is already in.
    Scene* targetScene = newParent ? newParent->sceneObject().scene() : owner.scene();
    parent_ = newParent;
    ForgetWorld();
    if (newParent) {
        newParent->children_.push_back(std::move(self));
    } else {
        targetScene->roots_.push_back(std::move(self));
    }
    if (targetScene != owner.scene()) owner.SetSceneRecursive(targetScene);

    if (keepWorld) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        // World scale is the product of the scales up the chain, so dividing by the parent's gives
        // the local one: 6 under a parent of 2 becomes 3. On an axis where the parent's scale is
        // near zero, the world value is kept as it is.
        const Vec3 ps = parent_ ? parent_->lossyScale() : Vec3(1.0f);
        auto safeDiv = [](float a, float b) { return std::fabs(b) > 1e-12f ? a / b : a; };
        localScale_ = {safeDiv(worldScale.x, ps.x), safeDiv(worldScale.y, ps.y), safeDiv(worldScale.z, ps.z)};
        LocalChanged();
    }
    owner.SyncActivation();
}

int Node::siblingIndex() const {
    int index = 0;
    const SceneObject* const owner = &sceneObject();
    const_cast<Node*>(this)->WithSiblings([&](auto& c) {
        for (std::size_t i = 0; i < c.size(); ++i)
            if (c[i].get() == owner) {
                index = static_cast<int>(i);
                return;
            }
    });
    return index;
}

// The index is clamped and counts places after the removal: in A, B, C, D, moving A to 2 first
// leaves B, C, D and then gives B, C, A, D.
void Node::SetSiblingIndex(int index) {
    const int from = siblingIndex();
    WithSiblings([&](auto& c) {
        if (c.empty()) return;
        const int to = std::clamp(index, 0, static_cast<int>(c.size()) - 1);
        if (from == to) return;
        std::unique_ptr<SceneObject> self = std::move(*(c.begin() + from));
        c.erase(c.begin() + from);
        c.insert(c.begin() + to, std::move(self));
    });
}

Mat4 Node::LocalMatrix() const {
    Mat4 m = RotatedAndScaled(localRotation_, localScale_);
    m[3] = Vec4(localTranslation_.position, 1.0f);
    return m;
}

void Node::LocalLinear(Vec4 (&out)[3]) const {
    // Relies on CheckLocalLinear() having run since the last change of rotation or scale.
    if (linearIsIdentity_) {
        out[0] = Vec4(1.0f, 0.0f, 0.0f, 0.0f);
        out[1] = Vec4(0.0f, 1.0f, 0.0f, 0.0f);
        out[2] = Vec4(0.0f, 0.0f, 1.0f, 0.0f);
        return;
    }
    const Mat4 m = RotatedAndScaled(localRotation_, localScale_);
    for (int i = 0; i < 3; ++i) out[i] = m[i];
}

namespace {
// Source of every matrix and linear stamp. It is raised before use, so the first stamp is 1 and 0
// stays free to mean "not computed".
uint64_t lastWorldStamp = 0;

// parent × local with four-wide arithmetic, each column summed in the order glm's scalar product uses
// ((a0 b0 + a1 b1) + a2 b2) + a3 b3, so every lane rounds as it does there: the same bits, a quarter of
// the instructions. The local matrix comes as its first three columns and its last.
using Lanes = float __attribute__((vector_size(16)));
struct MatrixLanes {
    Lanes c[4];
};
Lanes LoadColumn(const void* c) {
    Lanes v;
    std::memcpy(&v, c, sizeof v);
    return v;
}
MatrixLanes Multiply(const Mat4& a, const Vec4* linear, const void* translation) {
    const Lanes a0 = LoadColumn(&a[0]);
    const Lanes a1 = LoadColumn(&a[1]);
    const Lanes a2 = LoadColumn(&a[2]);
    const Lanes a3 = LoadColumn(&a[3]);
    MatrixLanes out;
    for (int i = 0; i < 4; ++i) {
        const Lanes c = LoadColumn(i < 3 ? static_cast<const void*>(&linear[i]) : translation);
        out.c[i] = a0 * c[0] + a1 * c[1] + a2 * c[2] + a3 * c[3];
    }
    return out;
}
}  // namespace

// Compares bits, not values, so a matrix holding a negative zero takes the general path and keeps
// its exact result.
void Node::CheckLocalLinear() const {
    if (linearKnown_) return;
    static const Mat4 identity(1.0f);
    const Mat4 m = LocalMatrix();
    linearKnown_ = true;
    linearIsIdentity_ = std::memcmp(&m, &identity, 3 * sizeof identity[0]) == 0;
}

namespace {
// Stores `m` as `world`, telling whether its first three columns differ from what was there, bit for bit.
bool StoreChangingLinear(const MatrixLanes& m, Mat4& world) {
    // Must come before the copy, which overwrites the old columns.
    const bool changed = std::memcmp(&world[0], &m.c[0], 3 * sizeof m.c[0]) != 0;
    for (int i = 0; i < 4; ++i) std::memcpy(&world[i], &m.c[i], sizeof m.c[i]);
    return changed;
}
}  // namespace

// The parent's matrix must be current already. If only the parent's position changed, its
// matrixStamp_ moves on, say from 5 to 8, while its linearStamp_ stays at 4; a child that
// remembers 5 and 4 then recomputes just its last column.
[[gnu::always_inline]] inline void Node::RefreshWorldMatrix() const {
    if (parent_) {
        if (matrixStamp_ == 0 || matrixParentStamp_ != parent_->matrixStamp_) {
            // Neither this node's rotation and scale nor the parent's first three columns changed since
            // the last computation: only the last column can differ.
            const bool ownLinearSame = matrixStamp_ != 0 || translationOnly_;
            // matrixParentLinear_ is zero after a computation without a parent, which rules out
            // this shortcut until a full product has been made.
            if (ownLinearSame && matrixParentLinear_ != 0 && matrixParentLinear_ == parent_->linearStamp_) {
                // The column as Multiply() makes it.
                const Mat4& a = parent_->worldMatrix_;
                const Lanes c = LoadColumn(&localTranslation_);
                const Lanes r = LoadColumn(&a[0]) * c[0] + LoadColumn(&a[1]) * c[1] +
                                LoadColumn(&a[2]) * c[2] + LoadColumn(&a[3]) * c[3];
                std::memcpy(&worldMatrix_[3], &r, sizeof r);
            } else {
                CheckLocalLinear();
                Vec4 linear[3];
                LocalLinear(linear);
                // The store stands first in the condition so that it runs every time. A new linear
                // stamp is given only when the bits differ or none was given yet, which lets
                // children keep their own first three columns.
                if (StoreChangingLinear(Multiply(parent_->worldMatrix_, linear, &localTranslation_),
                                        worldMatrix_) ||
                    linearStamp_ == 0)
                    linearStamp_ = ++lastWorldStamp;
                matrixParentLinear_ = parent_->linearStamp_;
            }
            // Written only when set: a node that only follows its parent leaves that line of it clean.
            if (translationOnly_) translationOnly_ = false;
            matrixParentStamp_ = parent_->matrixStamp_;
            matrixStamp_ = ++lastWorldStamp;
        }
    } else if (matrixStamp_ == 0) {
        if (translationOnly_) {
            std::memcpy(&worldMatrix_[3], &localTranslation_, sizeof worldMatrix_[3]);
        } else {
            CheckLocalLinear();
            Vec4 linear[3];
            LocalLinear(linear);
            MatrixLanes m;
            for (int i = 0; i < 3; ++i) m.c[i] = LoadColumn(&linear[i]);
            m.c[3] = LoadColumn(&localTranslation_);
            if (StoreChangingLinear(m, worldMatrix_) || linearStamp_ == 0) linearStamp_ = ++lastWorldStamp;
        }
        translationOnly_ = false;
        // No computed parent carries stamp 0, so a node that later gains a parent cannot match by
        // chance.
        matrixParentStamp_ = 0;
        matrixParentLinear_ = 0;
        matrixStamp_ = ++lastWorldStamp;
    }
}

// Handles the parent directly and starts the walk only from a stale grandparent. An ancestor is
// marked with the epoch after those above it, so a marked one ends the search.
const Mat4& Node::RefreshWorldMatrices() const {
    const uint64_t epoch = placementEpoch_;
    if (const Node* p = parent_; p && p->matrixCheckedEpoch_ != epoch) {
        if (const Node* g = p->parent_; g && g->matrixCheckedEpoch_ != epoch) g->WalkWorldMatrices();
        p->RefreshWorldMatrix();
        p->matrixCheckedEpoch_ = epoch;
    }
    RefreshWorldMatrix();
    matrixCheckedEpoch_ = epoch;
    return worldMatrix_;
}

const Mat4& Node::WalkWorldMatrices() const {
    const uint64_t epoch = placementEpoch_;
    // Parents before children: each node is refreshed from a current parent.
    constexpr int kChain = 32;
    // A fixed array avoids allocation. With 40 stale nodes in a line, the lowest 32 are gathered
    // here, the recursive call refreshes the upper 8, and then these follow from the top down.
    const Node* chain[kChain];
    int depth = 0;
    const Node* n = this;
    for (; n && n->matrixCheckedEpoch_ != epoch && depth < kChain; n = n->parent_) chain[depth++] = n;
    if (n && n->matrixCheckedEpoch_ != epoch) n->WalkWorldMatrices();  // deeper than the chain holds
    while (depth > 0) {
        const Node* x = chain[--depth];
        x->RefreshWorldMatrix();
        x->matrixCheckedEpoch_ = epoch;
    }
    return worldMatrix_;
}

// Needs only the parent's matrix, so this node's own may be out of date.
Vec3 Node::position() const {
    return parent_ ? parent_->TransformPoint(localTranslation_.position) : localTranslation_.position;
}

void Node::SetPosition(const Vec3& world) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(world) : world);
}

Quat Node::rotation() const {
    return parent_ ? glm::normalize(parent_->rotation() * localRotation_) : localRotation_;
}

void Node::SetRotation(const Quat& world) {
    // Solves parent * local = world for local; normalizing keeps rounding from building up.
    localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * world : world);
    LocalChanged();
}

// Multiplies axis by axis and ignores rotations in between, so it is exact only while those do not
// mix unequal scales.
Vec3 Node::lossyScale() const {
    return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

// A target at the node's own position gives a zero direction, for which LookRotation returns the
// identity.
void Node::LookAt(const Vec3& worldTarget, const Vec3& upDir) {
    SetRotation(LookRotation(worldTarget - position(), upDir));
}

Vec3 Node::TransformPoint(const Vec3& local) const {
    return Vec3(WorldMatrix() * Vec4(local, 1.0f));
}

Vec3 Node::InverseTransformPoint(const Vec3& world) const {
    const Mat4 m = WorldMatrix();
    // Such a matrix has no usable inverse. Scale is not undone on this path, so the result keeps
    // world lengths.
    if (std::fabs(glm::determinant(m)) < 1e-12f) {
        // A zero scale somewhere up the chain: undo position and rotation only.
        return glm::inverse(rotation()) * (world - position());
    }
    return Vec3(glm::inverse(m) * Vec4(world, 1.0f));
}

}  // namespace munch
