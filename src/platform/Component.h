// Base of every behaviour attached to a scene object, with the lifecycle moments and sequences.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/Object.h"
#include "platform/Sequence.h"

namespace munch {

class SceneObject;
class Node;
class TriggerVolume;
class Subscriptions;

class Component : public Object {
public:
    Component() = default;
    // A copy carries the configuration only: no owner, no sequences, no lifecycle history.
    Component(const Component& other);
    Component& operator=(const Component&) = delete;
    ~Component() override;

    // Components come from the scene objects' free lists (see ObjectAllocate): the size a deleting
    // destructor passes is the concrete class's, which picks the list the block came from. A class
    // aligned beyond 16 bytes goes to the aligned operator new.
    static void* operator new(std::size_t bytes) { return detail::ObjectAllocate(bytes); }
    static void operator delete(void* p, std::size_t bytes) noexcept { detail::ObjectFree(p, bytes); }
    static void* operator new(std::size_t bytes, std::align_val_t align) {
        return ::operator new(bytes, align);
    }
    static void operator delete(void* p, std::size_t bytes, std::align_val_t align) noexcept {
        ::operator delete(p, bytes, align);
    }

    // Deep copy for cloning; every concrete component declares MUNCH_COMPONENT(ClassName).
    virtual std::unique_ptr<Component> CloneComponent() const = 0;
    virtual const char* typeName() const = 0;
    // Whether this component's class has an OnFrame of its own; the frame loop calls only those. A
    // class without its own MUNCH_COMPONENT declaration is taken to have one.
    virtual bool hasFrameCall() const { return true; }

    SceneObject& sceneObject() const { return *owner_; }
    Node& node() const;
    // Between OnActivate and OnDeactivate.
    bool isLive() const { return live_; }
    bool hadFirstFrame() const { return firstFrameDone_; }

    // Lifecycle moments.
    virtual void OnCreate() {}
    virtual void OnFirstFrame() {}
    virtual void OnActivate() {}
    virtual void OnDeactivate() {}
    virtual void OnFrame() {}
    virtual void OnTriggerEntry(TriggerVolume& /*other*/) {}
    virtual void OnDestroy() {}
    // An animation clip's event calling an operation of this component by name. Returns whether this
    // component has an operation of that name.
    virtual bool OnAnimationEvent(std::string_view /*operation*/) { return false; }

    // Components of the same scene object, or of it and its descendants (depth first, itself first).
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;

    // A component whose OnFrame has nothing to do for a while (an effect that is not playing) may say
    // so; the frame loop then skips it until it says otherwise. It keeps its place in the frame order.
    void SetFrameIdle(bool idle);

    // Starts a sequence and runs it to its first wait. Ignored unless the component is live.
    void StartSequence(Sequence seq);
    // Ends every sequence of this component without running the rest of them.
    void StopAllSequences();
    std::size_t runningSequenceCount() const { return sequences_ ? sequences_->size() : 0; }

private:
    friend class SceneObject;
    friend class Scene;
    friend class SceneManager;
    friend class Scheduler;
    friend class Engine;
    friend SceneObject& Clone(const SceneObject&, Node*);
    friend class Subscriptions;
    void ReleaseSequence(SequenceState* s);
    // Undoes the subscriptions of every holder of this lifetime (Subscriptions::Lifetime).
    void EndSubscriptions(int lifetime);
    // The last step of a created component's life: OnDestroy, then its holders made until destruction
    // undone (every destruction path goes through here).
    void EndLife();

    using SequenceList = std::vector<std::shared_ptr<SequenceState>,
                                     detail::SequenceAllocator<std::shared_ptr<SequenceState>>>;

    // A shipped race holds 615 (level 1) to 1 925 (level 12) live components; the benchmark races hold
    // up to a few hundred thousand.
    SceneObject* owner_ = nullptr;
    // Where the engine's frame list holds this component; -1 while it is not in that list.
    int32_t liveSlot_ = -1;
    bool created_ = false;
    bool live_ = false;
    bool firstFrameDone_ = false;
    bool frameIdle_ = false;
    // Made by the first StartSequence of a live component (most components never run one), from the
    // sequences' own memory like the list's room, so that a race frame starting one allocates nothing.
    struct SequenceListDelete {
        void operator()(SequenceList* list) const noexcept;
    };
    std::unique_ptr<SequenceList, SequenceListDelete> sequences_;
    // The holders of this component's subscriptions (members of the concrete class), chained in the
    // order they first subscribed.
    Subscriptions* subscriptions_ = nullptr;
};

}  // namespace munch

// Declares the clone and type-name operations of a concrete component class.
#define MUNCH_COMPONENT(ClassName)                                                             \
public:                                                                                        \
    std::unique_ptr<::munch::Component> CloneComponent() const override {                      \
        return std::make_unique<ClassName>(*this);                                             \
    }                                                                                          \
    const char* typeName() const override {                                                    \
        return #ClassName;                                                                     \
    }                                                                                          \
    bool hasFrameCall() const override {                                                       \
        return typeid(*this) != typeid(ClassName) ||                                           \
               !std::is_same_v<decltype(&ClassName::OnFrame), void (::munch::Component::*)()>; \
    }

#include "platform/SceneObject.h"

namespace munch {
inline Node& Component::node() const {
    return owner_->node();
}
template <class T>
T* Component::GetComponent() const {
    return owner_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return owner_->GetComponentInChildren<T>(includeInactive);
}
}  // namespace munch
