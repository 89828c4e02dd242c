/*
 * Owns trees of objects through their roots and moves them between being built, live and
 * destroyed. The manager keeps one active scene beside a persistent one and one for templates.
 * Loading and destroying are two-step: a request is only recorded, and ApplyPendingLoad or
 * FlushDestroyed carries it out later. Teardown syncs components to the inactive state first, then
 * ends their lives, and frees the objects last.
 */
#include "platform/Scene.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Subscriptions.h"

namespace munch {

Scene::Scene(std::string name, int buildIndex, Kind kind)
    : name_(std::move(name)), buildIndex_(buildIndex), kind_(kind) {}

Scene::~Scene() {
    Unload();
}

SceneObject& Scene::CreateObject(std::string objectName, Node* parent) {
    // The child joins its parent's tree, whichever scene that belongs to; only parentless objects
    // become roots here.
    if (parent) return parent->sceneObject().CreateChild(std::move(objectName));
    auto obj = std::make_unique<SceneObject>(std::move(objectName));
    SceneObject& ref = *obj;
    obj->scene_ = this;
    roots_.push_back(std::move(obj));
    // Runs once the object has its scene and its place among the roots; ref stays valid because
    // moving the unique_ptr does not move the object.
    ref.SyncActivation();
    return ref;
}

namespace {
// The objects of a subtree; the whole-scene lists below are sized with it, since at the end of a large
// race the list made by doubling its room would be the largest single block the program holds.
std::size_t CountSubtree(const SceneObject& o) {
    std::size_t n = 1;
    for (const auto& c : o.node().childObjects()) n += CountSubtree(*c);
    return n;
}

std::vector<Ref<SceneObject>> RoomForScene(const std::vector<std::unique_ptr<SceneObject>>& roots) {
    std::size_t count = 0;
    for (const auto& r : roots) count += CountSubtree(*r);
    std::vector<Ref<SceneObject>> all;
    all.reserve(count);
    return all;
}

// Unload's list of a whole scene holds the objects' life tokens alone: one entry per object on top of
// everything else, and a token is half a handle.
using TokenList = std::vector<TokenRef>;
void CollectTokens(const SceneObject& o, TokenList& out) {
    out.push_back(o.Token());
    for (const auto& c : o.node().childObjects()) CollectTokens(*c, out);
}
// Null once the object is gone, so teardown can skip objects that a callback destroyed after the
// list was made.
SceneObject* Alive(const TokenRef& token) {
    return token->object ? static_cast<SceneObject*>(token->object) : nullptr;
}

// Depth first, parent before children, so the first match in that order wins when names repeat.
// Inactive objects are found too.
SceneObject* FindByName(const SceneObject& o, const std::string& name) {
    if (o.name() == name) return const_cast<SceneObject*>(&o);
    for (const auto& c : o.node().childObjects())
        if (SceneObject* f = FindByName(*c, name)) return f;
    return nullptr;
}
}  // namespace

SceneObject* Scene::FindObject(const std::string& objectName) const {
    for (const auto& r : roots_)
        if (SceneObject* f = FindByName(*r, objectName)) return f;
    return nullptr;
}

void Scene::Awaken() {
    // A second call does nothing, and templates never go live.
    if (live_ || kind_ == Kind::Templates) return;
    live_ = true;
    // The handles are collected before any component runs, because callbacks may add or destroy
    // objects while the loop is under way.
    std::vector<Ref<SceneObject>> all = RoomForScene(roots_);
    for (const auto& r : roots_) r->CollectSubtree(all);
    for (const auto& o : all)
        if (o) o->SyncComponents();
}

void Scene::Unload() {
    if (roots_.empty()) {
        live_ = false;
        return;
    }
    TokenList all;
    {
        std::size_t count = 0;
        for (const auto& r : roots_) count += CountSubtree(*r);
        all.reserve(count);
    }
    for (const auto& r : roots_) CollectTokens(*r, all);
    if (live_) {
        // Deactivate everything first, so that no listener list keeps an entry of a dying component.
        live_ = false;
        for (const auto& token : all)
            if (SceneObject* o = Alive(token)) o->SyncComponents();
    }
    live_ = false;
    // A separate pass, so no component's life ends before the whole scene has been deactivated.
    // Components that were never created have no life to end.
    for (const auto& token : all) {
        SceneObject* o = Alive(token);
        if (!o) continue;
        for (const auto& c : o->components())
            if (c->created_) c->EndLife();
    }
    // Emptying roots_ before the objects die keeps destructors from finding half-destroyed trees
    // through the scene.
    auto dying = std::move(roots_);
    roots_.clear();
    dying.clear();
}

SceneManager::SceneManager()
    : persistent_(std::make_unique<Scene>("Persistent", -1, Scene::Kind::Persistent)),
      templates_(std::make_unique<Scene>("Templates", -1, Scene::Kind::Templates)) {
    // Live from the start without Awaken, as it has no objects yet.
    persistent_->live_ = true;
}

SceneManager::~SceneManager() {
    UnloadAll();
}

void SceneManager::Register(int buildIndex, std::string sceneName, Builder builder) {
    // Registering an index again replaces its earlier entry.
    builders_[buildIndex] = Entry{std::move(sceneName), std::move(builder)};
}

void SceneManager::LoadScene(int buildIndex) {
    // A later request overwrites an earlier one: after loads of 2 and then 3, only 3 is opened.
    pendingLoad_ = buildIndex;
}

void SceneManager::ApplyPendingLoad() {
    if (pendingLoad_ < 0) return;
    const int index = pendingLoad_;
    // Cleared before opening, so a load requested while the new scene is built or awakened is kept
    // for the next call.
    pendingLoad_ = -1;
    auto it = builders_.find(index);
    if (it == builders_.end()) return;
    OpenScene(it->second.builder, index, it->second.name);
}

Scene& SceneManager::OpenScene(const Builder& builder, int buildIndex, std::string sceneName) {
    // The old scene is torn down completely before the new one is built.
    if (active_) {
        active_->Unload();
        active_.reset();
    }
    active_ = std::make_unique<Scene>(std::move(sceneName), buildIndex, Scene::Kind::Regular);
    // The scene is not live yet, so the builder can assemble whole trees before Awaken starts
    // their components.
    if (builder) builder(*active_);
    active_->Awaken();
    return *active_;
}

void SceneManager::DontDestroyOnLoad(SceneObject& object) {
    // The whole tree moves, even when the given object is a child deep inside it.
    Node& root = object.node().root();
    SceneObject& r = root.sceneObject();
    Scene* from = r.scene();
    if (!from || from == persistent_.get() || from->kind() == Scene::Kind::Templates) return;
    auto it =
        std::find_if(from->roots_.begin(), from->roots_.end(), [&](const auto& p) { return p.get() == &r; });
    if (it == from->roots_.end()) return;
    // Ownership is taken out first; erasing the slot while it still held the object would destroy
    // it.
    std::unique_ptr<SceneObject> owned = std::move(*it);
    from->roots_.erase(it);
    owned->SetSceneRecursive(persistent_.get());
    persistent_->roots_.push_back(std::move(owned));
    r.SyncActivation();
}

void SceneManager::MarkForDestroy(SceneObject& object) {
    // The flag keeps an object from being queued twice.
    if (object.pendingDestroy_) return;
    object.pendingDestroy_ = true;
    toDestroy_.emplace_back(&object);
}

void SceneManager::FlushDestroyed() {
    if (toDestroy_.empty()) return;
    destroyScratch_.clear();
    // Marks made by callbacks during the loop land in the emptied toDestroy_ and wait for the next
    // flush, leaving this iteration undisturbed.
    destroyScratch_.swap(toDestroy_);
    for (auto& ref : destroyScratch_) {
        SceneObject* o = ref.Get();
        // Already gone, for instance with a parent destroyed earlier in this loop.
        if (!o) continue;
        std::vector<Ref<SceneObject>> subtree;
        o->CollectSubtree(subtree);
        // Switching off the top object lets the sync below deactivate the whole subtree before any
        // life ends.
        o->activeSelf_ = false;
        for (auto& s : subtree)
            if (s) s->SyncComponents();
        for (auto& s : subtree) {
            if (!s) continue;
            for (const auto& c : s->components())
                if (c->created_) c->EndLife();
        }
        o->node().WithSiblings([o](auto& container) {
            auto it =
                std::find_if(container.begin(), container.end(), [&](const auto& p) { return p.get() == o; });
            if (it != container.end()) {
                // Moved out before the erase, so the object dies at the end of this block, when
                // the container no longer has a slot for it.
                std::unique_ptr<SceneObject> dying = std::move(*it);
                container.erase(it);
            }
        });
    }
    destroyScratch_.clear();
}

void SceneManager::UnloadAll() {
    if (active_) {
        active_->Unload();
        active_.reset();
    }
    persistent_->Unload();
    // Unload cleared the flag; restoring it leaves the manager ready for further use.
    persistent_->live_ = true;
    templates_->Unload();
}

}  // namespace munch
