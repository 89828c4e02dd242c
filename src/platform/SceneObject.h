// An entity of a scene: a name, an active flag, its place in the hierarchy, and its components.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/Node.h"
#include "platform/Object.h"
#include "platform/OwnerList.h"

namespace munch {

class Component;
class Scene;

namespace detail {
// The component searches ask "is this component a T?" of many components of a few classes. The answer
// depends on the component's class only, so it is remembered per class, together with where the T
// sits from the component's address: a class's T is at the same distance in every object of that
// class (components do not inherit virtually). A dynamic_cast is paid only for a class not seen before.
template <class T>
struct IsACache {
    static constexpr std::ptrdiff_t kNotA = PTRDIFF_MIN;
    struct Slot {
        const std::type_info* type;
        std::ptrdiff_t offset;  // kNotA for a class that is not a T
    };
    static constexpr std::size_t kSlots = 256;
    static constexpr std::size_t kProbes = 8;
    static inline thread_local Slot slots[kSlots];
};

template <class T, class From>
T* ComponentCast(From* c) {
    using Byte = std::conditional_t<std::is_const_v<From>, const char, char>;
    const std::type_info* type = &typeid(*c);
    using Cache = IsACache<std::remove_cv_t<T>>;
    const std::size_t home = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(type) >> 4);
    for (std::size_t i = 0; i < Cache::kProbes; ++i) {
        typename Cache::Slot& slot = Cache::slots[(home + i) % Cache::kSlots];
        if (slot.type == type) {
            if (slot.offset == Cache::kNotA) return nullptr;
            return std::launder(reinterpret_cast<T*>(reinterpret_cast<Byte*>(c) + slot.offset));
        }
        if (!slot.type) {
            T* t = dynamic_cast<T*>(c);
            slot.type = type;
            slot.offset =
                t ? reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(c) : Cache::kNotA;
            return t;
        }
    }
    return dynamic_cast<T*>(c);
}
}  // namespace detail

// A scene object's name. The copies of a template bear the template's names, so the text is kept
// once and shared by every object that bears it; renaming an object gives it text of its own.
class ObjectName {
public:
    explicit ObjectName(std::string text) : block_(new Block{std::move(text), 1}) {}
    ObjectName(const ObjectName& other) noexcept : block_(other.block_) { ++block_->refs; }
    ObjectName& operator=(const ObjectName& other) noexcept {
        ObjectName keep(other);
        std::swap(block_, keep.block_);
        return *this;
    }
    ~ObjectName() {
        if (--block_->refs == 0) delete block_;
    }

    const std::string& str() const { return block_->text; }
    bool SharesText(const ObjectName& other) const { return block_ == other.block_; }

private:
    struct Block {
        std::string text;
        std::uint32_t refs;
    };
    Block* block_;
};

// A scene object's components in attachment order.
using ComponentList = OwnerList<Component, 4>;

// A scene object is its node: the object derives from it, so the two are one Object with one life
// token, and a handle to the node follows the object.
class SceneObject : public Node {
public:
    explicit SceneObject(std::string name = "Object");
    // Bears the same name text as another object (a copy of it).
    explicit SceneObject(const ObjectName& name);
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject() override;

    static void* operator new(std::size_t bytes) { return detail::ObjectAllocate(bytes); }
    static void operator delete(void* p, std::size_t bytes) noexcept { detail::ObjectFree(p, bytes); }

    const std::string& name() const { return name_.str(); }
    // The name with its shared text, for giving a copy the same name.
    const ObjectName& sharedName() const { return name_; }
    void SetName(std::string n) { name_ = ObjectName(std::move(n)); }
    Node& node() { return *this; }
    const Node& node() const { return *this; }
    Scene* scene() const { return scene_; }
    bool isTemplate() const;
    bool isPendingDestroy() const { return pendingDestroy_; }

    bool activeSelf() const { return activeSelf_; }
    // Active itself, all its ancestors active, and in a live scene.
    bool activeInHierarchy() const;
    // Runs OnCreate (first time) and OnActivate, or OnDeactivate, on every component whose live state
    // changes, in hierarchy order.
    void SetActive(bool active);

    // A new child object under this one (builders use it to lay out templates and scenes).
    SceneObject& CreateChild(std::string childName);
    SceneObject& CreateChild(const ObjectName& childName);

    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        Attach(std::move(owned));
        return ref;
    }
    const ComponentList& components() const { return components_; }

    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = detail::ComponentCast<T>(c.get())) return t;
        return nullptr;
    }
    // Depth first, this object first. Inactive objects are skipped unless asked for.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchyOrTemplate()) return nullptr;
        return FindComponentBelow<T>(includeInactive);
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchyOrTemplate()) return;
        CollectComponentsBelow<T>(out, includeInactive);
    }

private:
    friend class Node;
    friend class Scene;
    friend class SceneManager;
    friend SceneObject& Clone(const SceneObject&, Node*);

    // GetComponentsInChildren below an object that passed the activity test: a child shares its
    // parent's scene and ancestors, so only its own flag is left to test.
    template <class T>
    T* FindComponentBelow(bool includeInactive) const {
        if (T* t = GetComponent<T>()) return t;
        for (const auto& child : childObjects())
            if (includeInactive || child->activeSelf_)
                if (T* t = child->FindComponentBelow<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void CollectComponentsBelow(std::vector<T*>& out, bool includeInactive) const {
        for (const auto& c : components_)
            if (auto* t = detail::ComponentCast<T>(c.get())) out.push_back(t);
        for (const auto& child : childObjects())
            if (includeInactive || child->activeSelf_) child->CollectComponentsBelow<T>(out, includeInactive);
    }

    void Attach(std::unique_ptr<Component> c);
    SceneObject& AddChild(std::unique_ptr<SceneObject> child);
    // Brings every component's live state in line with activeInHierarchy, for this object and below.
    void SyncActivation();
    void SyncComponents();
    void SetSceneRecursive(Scene* s);
    // Templates are searched as if active, so content builders can query them.
    bool activeInHierarchyOrTemplate() const;
    void CollectSubtree(std::vector<Ref<SceneObject>>& out);

    ObjectName name_;
    Scene* scene_ = nullptr;
    ComponentList components_;
    bool activeSelf_ = true;
    bool pendingDestroy_ = false;
};

// Deep-copies `original` with its components and children under `parent` (nullptr: the loaded scene's
// roots). The copy is named after the original with "(Clone)" appended and keeps the original's local
// placement; handles that pointed inside the original point at the copy's counterparts. An active
// copy's components get OnCreate and OnActivate before this returns.
SceneObject& Clone(const SceneObject& original, Node* parent = nullptr);
template <class T>
T& Clone(const T& originalComponent, Node* parent = nullptr) {
    const SceneObject& from = originalComponent.sceneObject();
    SceneObject& copy = Clone(from, parent);
    for (std::size_t i = 0; i < from.components().size(); ++i)
        if (from.components()[i].get() == &originalComponent) return static_cast<T&>(*copy.components()[i]);
    return *copy.template GetComponent<T>();
}

// Destroys the object and its children at the end of the frame.
void Destroy(SceneObject& object);

inline SceneObject& Node::sceneObject() const {
    // A node is only ever made as a scene object's base.
    return static_cast<SceneObject&>(const_cast<Node&>(*this));
}

}  // namespace munch
