// Scenes: the loaded scene, the scene that outlives loads, the template store, and loading by index.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/SceneObject.h"

namespace munch {

class Scene {
public:
    enum class Kind { Regular, Persistent, Templates };
    Scene(std::string name, int buildIndex, Kind kind);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    Kind kind() const { return kind_; }
    // Live scenes run their components; a scene being built and the template store do not.
    bool isLive() const { return live_; }

    SceneObject& CreateObject(std::string objectName, Node* parent = nullptr);
    const std::vector<std::unique_ptr<SceneObject>>& roots() const { return roots_; }

    // The first component of type T on an active object, in hierarchy order.
    template <class T>
    T* FindObjectOfType() const {
        for (const auto& r : roots_)
            if (T* t = r->GetComponentInChildren<T>(false)) return t;
        return nullptr;
    }
    template <class T>
    void FindObjectsOfType(std::vector<T*>& out) const {
        for (const auto& r : roots_) r->GetComponentsInChildren<T>(out, false);
    }
    SceneObject* FindObject(const std::string& objectName) const;

    // Makes the scene live: every active object's components get OnCreate and OnActivate, in
    // hierarchy order.
    void Awaken();
    // Deactivates and destroys everything in it.
    void Unload();

private:
    friend class Node;
    friend class SceneObject;
    friend class SceneManager;
    friend SceneObject& Clone(const SceneObject&, Node*);

    std::string name_;
    int buildIndex_;
    Kind kind_;
    bool live_ = false;
    std::vector<std::unique_ptr<SceneObject>> roots_;
};

class SceneManager {
public:
    using Builder = std::function<void(Scene&)>;

    SceneManager();
    ~SceneManager();

    void Register(int buildIndex, std::string sceneName, Builder builder);
    bool IsRegistered(int buildIndex) const { return builders_.count(buildIndex) != 0; }
    int sceneCount() const { return static_cast<int>(builders_.size()); }

    // Replaces the loaded scene at the start of the next frame.
    void LoadScene(int buildIndex);
    bool hasPendingLoad() const { return pendingLoad_ >= 0; }
    // Applies a pending load now (the frame loop's first step).
    void ApplyPendingLoad();
    // Replaces the loaded scene at once with one made by `builder` (tests and tools).
    Scene& OpenScene(const Builder& builder, int buildIndex = -1, std::string sceneName = "Scene");

    Scene* activeScene() const { return active_.get(); }
    int activeBuildIndex() const { return active_ ? active_->buildIndex() : -1; }
    Scene& persistentScene() { return *persistent_; }
    Scene& templates() { return *templates_; }
    // Moves a root object of the loaded scene to the scene that outlives loads.
    void DontDestroyOnLoad(SceneObject& object);

    // Searches the loaded scene, then the persistent one; active objects only, hierarchy order.
    template <class T>
    T* FindObjectOfType() const {
        if (active_)
            if (T* t = active_->FindObjectOfType<T>()) return t;
        return persistent_->FindObjectOfType<T>();
    }
    template <class T>
    std::vector<T*> FindObjectsOfType() const {
        std::vector<T*> out;
        if (active_) active_->FindObjectsOfType<T>(out);
        persistent_->FindObjectsOfType<T>(out);
        return out;
    }

    void MarkForDestroy(SceneObject& object);
    void FlushDestroyed();
    // Unloads every scene, persistent and template objects included.
    void UnloadAll();

private:
    struct Entry {
        std::string name;
        Builder builder;
    };
    std::map<int, Entry> builders_;
    std::unique_ptr<Scene> active_;
    std::unique_ptr<Scene> persistent_;
    std::unique_ptr<Scene> templates_;
    int pendingLoad_ = -1;
    std::vector<Ref<SceneObject>> toDestroy_;
    std::vector<Ref<SceneObject>> destroyScratch_;
};

template <class F>
bool Node::WithSiblings(F&& f) {
    if (parent_) {
        f(parent_->children_);
        return true;
    }
    if (Scene* s = sceneObject().scene()) {
        f(s->roots_);
        return true;
    }
    return false;
}

}  // namespace munch
