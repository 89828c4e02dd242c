#include "platform/SceneObject.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <new>
#include <stdexcept>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/BlockPool.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/Sequence.h"
#include "platform/Subscriptions.h"

namespace munch {

namespace detail {

namespace {
// Never destroyed: objects may die in static destructors that run after any pool would have been.
// Steps of 8 bytes up to 1 KB; a chunk holds 16 KB of blocks, or 8 blocks if those are larger.
BlockPool& ObjectPool() {
    static BlockPool* pool = new BlockPool(8, 128, 16 * 1024, 8);
    return *pool;
}
}  // namespace

void* ObjectAllocate(std::size_t bytes) {
    return ObjectPool().Allocate(bytes);
}
void ObjectFree(void* p, std::size_t bytes) noexcept {
    ObjectPool().Free(p, bytes);
}
std::size_t ObjectBlocksTaken() {
    return ObjectPool().taken();
}

}  // namespace detail

static_assert(alignof(SceneObject) <= 16, "scene objects come from blocks aligned to at most 16 bytes");

// The token is made up front: tweens take the node's when they start, in the middle of a race (the
// glow flying off an eaten leaf), and a race frame must not allocate; the object's own is asked for as
// soon as it is activated. The node is this object, so it is the same token.
SceneObject::SceneObject(std::string name) : name_(std::move(name)) {
    MakeToken();
}

SceneObject::SceneObject(const ObjectName& name) : name_(name) {
    MakeToken();
}

SceneObject::~SceneObject() {
    // Children go first, then the components (whose destructors end their sequences).
    children_.ResetThenClear();
    components_.clear();
}

bool SceneObject::isTemplate() const {
    return scene_ && scene_->kind() == Scene::Kind::Templates;
}

bool SceneObject::activeInHierarchy() const {
    if (!activeSelf_ || !scene_ || !scene_->isLive()) return false;
    for (const Node* p = parent(); p; p = p->parent())
        if (!p->sceneObject().activeSelf_) return false;
    return true;
}

bool SceneObject::activeInHierarchyOrTemplate() const {
    if (!isTemplate() && scene_ && scene_->isLive()) return activeInHierarchy();
    // Outside a live scene (templates, a scene being built) only the flags count.
    if (!activeSelf_) return false;
    for (const Node* p = parent(); p; p = p->parent())
        if (!p->sceneObject().activeSelf_) return false;
    return true;
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    SyncActivation();
}

SceneObject& SceneObject::CreateChild(std::string childName) {
    return AddChild(std::make_unique<SceneObject>(std::move(childName)));
}

SceneObject& SceneObject::CreateChild(const ObjectName& childName) {
    return AddChild(std::make_unique<SceneObject>(childName));
}

SceneObject& SceneObject::AddChild(std::unique_ptr<SceneObject> child) {
    SceneObject& ref = *child;
    child->parent_ = this;
    child->scene_ = scene_;
    children_.push_back(std::move(child));
    ref.SyncActivation();
    return ref;
}

void SceneObject::Attach(std::unique_ptr<Component> c) {
    c->owner_ = this;
    components_.push_back(std::move(c));
    SyncComponents();
}

void SceneObject::CollectSubtree(std::vector<Ref<SceneObject>>& out) {
    out.emplace_back(this);
    for (const auto& child : children_) child->CollectSubtree(out);
}

namespace {
// One list per nesting depth (an activation call may activate other objects), kept with its capacity so
// that switching objects on and off during a race allocates nothing once the lists have grown.
std::vector<std::vector<Ref<SceneObject>>> syncLists;
std::size_t syncDepth = 0;
}  // namespace

void SceneObject::SyncActivation() {
    if (!scene_ || !scene_->isLive()) return;
    if (syncLists.size() <= syncDepth) syncLists.resize(syncDepth + 1);
    std::vector<Ref<SceneObject>> subtree = std::move(syncLists[syncDepth]);
    subtree.clear();
    ++syncDepth;
    struct Leave {
        std::vector<Ref<SceneObject>>& list;
        ~Leave() {
            --syncDepth;
            list.clear();
            syncLists[syncDepth] = std::move(list);
        }
    } leave{subtree};
    CollectSubtree(subtree);
    for (const auto& o : subtree)
        if (o) o->SyncComponents();
}

void SceneObject::SyncComponents() {
    const bool shouldBeLive = activeInHierarchy() && !isTemplate();
    // Index loop: a lifecycle call may add components to this object.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (shouldBeLive && !c->live_) {
            if (!c->created_) {
                c->created_ = true;
                c->OnCreate();
                // OnCreate may have deactivated us, or moved us (say, to the persistent scene) and so
                // already run the activation below through a nested sync.
                if (!(activeInHierarchy() && !isTemplate())) return;
                if (c->live_) continue;
            }
            c->live_ = true;
            Engine::Get().RegisterLive(c);
            c->OnActivate();
        } else if (!shouldBeLive && c->live_) {
            c->live_ = false;
            Engine::Get().UnregisterLive(c);
            c->OnDeactivate();
            c->EndSubscriptions(Subscriptions::WhileActive);
            c->StopAllSequences();
        }
        if (activeInHierarchy() != shouldBeLive) return;  // a callback flipped us; its own sync ran
    }
}

void SceneObject::SetSceneRecursive(Scene* s) {
    scene_ = s;
    for (const auto& child : children_) child->SetSceneRecursive(s);
}

namespace {
// Every object of the original (scene objects and components) with its copy. Filled while
// copying, each original once, then sorted for the handles' look-ups: cheaper than a hash map for the
// few hundred objects of a clone.
class CopyMap {
public:
    CopyMap() { pairs_.reserve(256); }
    void Add(const Object* original, Object* copy) { pairs_.emplace_back(original, copy); }
    void Seal() {
        std::sort(pairs_.begin(), pairs_.end(),
                  [](const auto& a, const auto& b) { return std::less<const Object*>{}(a.first, b.first); });
    }
    // The copy of `original`, or nullptr for an object outside the original.
    Object* Find(const Object* original) const {
        const auto it = std::lower_bound(
            pairs_.begin(), pairs_.end(), original,
            [](const auto& pair, const Object* key) { return std::less<const Object*>{}(pair.first, key); });
        return it != pairs_.end() && it->first == original ? it->second : nullptr;
    }

private:
    std::vector<std::pair<const Object*, Object*>> pairs_;
};

std::unique_ptr<SceneObject> CopyTree(const SceneObject& src, const ObjectName& name, CopyMap& map) {
    auto dst = std::make_unique<SceneObject>(name);
    // A node's handles name its object as their target (the node is the object): the object's entry
    // remaps them too.
    map.Add(&src, dst.get());
    dst->node().SetLocalPosition(src.node().localPosition());
    dst->node().SetLocalRotation(src.node().localRotation());
    dst->node().SetLocalScale(src.node().localScale());
    return dst;
}
}  // namespace

// Copies the tree without running any lifecycle; components are attached only once the whole copy
// exists and every handle has been remapped.
static void CopyInto(const SceneObject& src, SceneObject& dst, CopyMap& map,
                     std::vector<std::pair<SceneObject*, std::unique_ptr<Component>>>& comps) {
    for (const auto& c : src.components()) {
        std::unique_ptr<Component> copy = c->CloneComponent();
        if (!copy || typeid(*copy) != typeid(*c))
            throw std::logic_error(std::string("component ") + c->typeName() +
                                   " lacks its own MUNCH_COMPONENT declaration and cannot be cloned");
        map.Add(c.get(), copy.get());
        comps.emplace_back(&dst, std::move(copy));
    }
    for (const auto& child : src.node().childObjects()) {
        SceneObject& childCopy = dst.CreateChild(child->sharedName());
        map.Add(child.get(), &childCopy);
        childCopy.node().SetLocalPosition(child->node().localPosition());
        childCopy.node().SetLocalRotation(child->node().localRotation());
        childCopy.node().SetLocalScale(child->node().localScale());
        CopyInto(*child, childCopy, map, comps);
    }
}

SceneObject& Clone(const SceneObject& original, Node* parent) {
    CopyMap map;
    std::vector<std::pair<SceneObject*, std::unique_ptr<Component>>> comps;
    CloneContext context;
    CloneContext* previous = CloneContext::current;
    // A template is cloned many times over: its copies share one "(Clone)" name as well.
    static ObjectName lastOriginalName(original.name_), lastCloneName(original.name() + "(Clone)");
    if (!lastOriginalName.SharesText(original.name_)) {
        lastOriginalName = original.name_;
        lastCloneName = ObjectName(original.name() + "(Clone)");
    }
    std::unique_ptr<SceneObject> root = CopyTree(original, lastCloneName, map);
    CloneContext::current = &context;
    try {
        CopyInto(original, *root, map, comps);
    } catch (...) {
        CloneContext::current = previous;
        throw;
    }
    CloneContext::current = previous;
    map.Seal();
    for (RefBase* ref : context.recorded)
        if (ref)
            if (Object* copy = map.Find(ref->Target())) ref->Retarget(copy);
    // Children were created inactive-in-scene (no scene yet); set the active flags as the original's.
    std::vector<Ref<SceneObject>> origTree, copyTree;
    const_cast<SceneObject&>(original).CollectSubtree(origTree);
    root->CollectSubtree(copyTree);
    for (std::size_t i = 0; i < origTree.size() && i < copyTree.size(); ++i)
        copyTree[i]->activeSelf_ = origTree[i]->activeSelf_;
    // An object's copies come one after the other: each object gets exactly the room they take.
    for (std::size_t i = 0; i < comps.size();) {
        SceneObject* owner = comps[i].first;
        std::size_t end = i + 1;
        while (end < comps.size() && comps[end].first == owner) ++end;
        owner->components_.reserve(end - i);
        for (; i < end; ++i) {
            comps[i].second->owner_ = owner;
            owner->components_.push_back(std::move(comps[i].second));
        }
    }

    Scene* scene = parent ? parent->sceneObject().scene() : Engine::Get().scenes().activeScene();
    if (!scene) throw std::logic_error("Clone: no scene to put the copy in");
    SceneObject& ref = *root;
    root->parent_ = parent;
    root->ForgetWorld();
    root->SetSceneRecursive(scene);
    if (parent) {
        parent->children_.push_back(std::move(root));
    } else {
        scene->roots_.push_back(std::move(root));
    }
    ref.SyncActivation();
    return ref;
}

void Destroy(SceneObject& object) {
    Engine::Get().scenes().MarkForDestroy(object);
}

}  // namespace munch
