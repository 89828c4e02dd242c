// Multicast callback lists: the game's events (`Event`) and the plain public lists (`CallbackList`).
#pragma once

#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/MainThread.h"
#include "platform/Object.h"

namespace munch {

// Only pointers are formed to Component here; every operation that needs the full class is a template
// instantiated at the subscriber, where it is complete. This keeps Event.h includable from Component.h.
class Component;

// Identifies an entry of a CallbackList for removal; 0 is never handed out.
using CallbackId = std::uint64_t;

namespace detail {

// A member pointer of an incomplete class has the most general layout an ABI uses (MSVC's "unknown
// inheritance" form; two words on the Itanium ABI, so 8 bytes on 32-bit Arm and 16 on 64-bit).
class UnknownClass;
inline constexpr std::size_t kOpBytes = sizeof(void(UnknownClass::*)());
static_assert(kOpBytes >= sizeof(void (*)()), "a free function pointer must fit the operation buffer");

// One distinct address per class whose operation is stored: member pointers of different classes can
// have the same bytes (the same vtable slot), so the bytes alone do not identify an operation.
template <class M>
inline constexpr char kMemberTag = 0;
inline constexpr char kFunctionTag = 0;
inline constexpr char kCallbackTag = 0;

inline constinit CallbackId nextCallbackId = 1;

}  // namespace detail

// One entry of an event or callback list: a component and one of its operations (the main form), a free
// function with a context pointer, or a general callable. Calling it never allocates.
template <class... Args>
class Callback {
    static_assert((!std::is_rvalue_reference_v<Args> && ...),
                  "every listener receives the same payload: rvalue-reference parameters cannot be shared");

public:
    using Function = void (*)(void* context, Args...);

    // Selects the copy that registers the component handle with a running clone (CallbackList copies).
    struct ForClone {};

    Callback() = default;

    // Copies made while rebuilding a list must not register handles with a clone in progress: those
    // lists are private values that may be dropped at once.
    Callback(const Callback& o)
        : owned_(o.owned_),
          context_(o.context_),
          invoke_(o.invoke_),
          tag_(o.tag_),
          id_(o.id_),
          bound_(o.bound_) {
        target_.AssignUntracked(o.target_);
        std::memcpy(op_, o.op_, sizeof op_);
    }
    Callback(const Callback& o, ForClone)
        : target_(o.target_),
          owned_(o.owned_),
          context_(o.context_),
          invoke_(o.invoke_),
          tag_(o.tag_),
          id_(o.id_),
          bound_(o.bound_) {
        std::memcpy(op_, o.op_, sizeof op_);
    }
    Callback& operator=(const Callback& o) {
        target_.AssignUntracked(o.target_);
        owned_ = o.owned_;
        context_ = o.context_;
        invoke_ = o.invoke_;
        tag_ = o.tag_;
        id_ = o.id_;
        bound_ = o.bound_;
        std::memcpy(op_, o.op_, sizeof op_);
        return *this;
    }

    // `op` may be declared in a base class M of the component's class C; a virtual `op` calls the
    // object's override.
    template <class C, class M>
    requires std::derived_from<C, Component> && std::derived_from<C, M>
    static Callback Member(C* component, void (M::*op)(Args...)) {
        using Op = void (M::*)(Args...);
        static_assert(sizeof(Op) <= detail::kOpBytes, "member pointer larger than the operation buffer");
        static_assert(std::is_trivially_copyable_v<Op> && std::has_unique_object_representations_v<Op>,
                      "entries compare operations by their bytes");
        assert(component && op);
        Callback c;
        c.target_ = static_cast<Component*>(component);
        c.invoke_ = &InvokeMember<C, M>;
        c.tag_ = &detail::kMemberTag<M>;
        c.bound_ = true;
        std::memcpy(c.op_, &op, sizeof op);
        return c;
    }
    static Callback Free(Function fn, void* context) {
        assert(fn);
        Callback c;
        c.context_ = context;
        c.invoke_ = &InvokeFunction;
        c.tag_ = &detail::kFunctionTag;
        std::memcpy(c.op_, &fn, sizeof fn);
        return c;
    }
    static Callback General(std::function<void(Args...)> fn) {
        assert(fn);
        auto owned = std::make_shared<std::function<void(Args...)>>(std::move(fn));
        Callback c;
        c.context_ = owned.get();
        c.owned_ = std::move(owned);
        c.invoke_ = &InvokeGeneral;
        c.tag_ = &detail::kCallbackTag;
        return c;
    }

    // Calls the target with the payload; an entry whose component has been destroyed does nothing.
    void operator()(Args&... args) const {
        void* self = bound_ ? static_cast<void*>(target_.Get()) : context_;
        if (bound_ && !self) return;
        invoke_(self, op_, args...);
    }

    // Same component object (a live one), same operation; or same function and context. A general
    // callable equals only its own copies.
    bool operator==(const Callback& o) const {
        if (tag_ != o.tag_ || bound_ != o.bound_ || std::memcmp(op_, o.op_, sizeof op_) != 0) return false;
        return bound_ ? target_.Get() != nullptr && target_.Get() == o.target_.Get() : context_ == o.context_;
    }

    bool isMember() const { return bound_; }
    // The component of a member entry; nullptr once it has been destroyed (and for other entries).
    Component* component() const { return target_.Get(); }
    CallbackId id() const { return id_; }
    void SetId(CallbackId id) { id_ = id; }

private:
    using Invoker = void (*)(void* self, const unsigned char* op, Args&... args);

    template <class C, class M>
    static void InvokeMember(void* self, const unsigned char* op, Args&... args) {
        void (M::*fn)(Args...);
        std::memcpy(&fn, op, sizeof fn);
        auto* component = static_cast<Component*>(self);
        C* object;
        if constexpr (requires { static_cast<C*>(component); })
            object = static_cast<C*>(component);
        else  // Component is a virtual base of C.
            object = dynamic_cast<C*>(component);
        (object->*fn)(args...);
    }
    static void InvokeFunction(void* self, const unsigned char* op, Args&... args) {
        Function fn;
        std::memcpy(&fn, op, sizeof fn);
        fn(self, args...);
    }
    static void InvokeGeneral(void* self, const unsigned char*, Args&... args) {
        (*static_cast<const std::function<void(Args...)>*>(self))(args...);
    }

    Ref<Component> target_;        // member entries
    std::shared_ptr<void> owned_;  // general entries: keeps the callable alive
    void* context_ = nullptr;      // free function entries: the context; general entries: the callable
    Invoker invoke_ = nullptr;
    const void* tag_ = nullptr;
    CallbackId id_ = 0;
    bool bound_ = false;
    unsigned char op_[detail::kOpBytes] = {};  // the operation's bytes, zero padded
};

namespace detail {

template <class Entry>
using EntryList = std::vector<Entry>;

// The list with one more entry at the end.
template <class Entry>
std::shared_ptr<const EntryList<Entry>> Appended(const EntryList<Entry>* list, const Entry& entry) {
    auto next = std::make_shared<EntryList<Entry>>();
    next->reserve((list ? list->size() : 0) + 1);
    if (list) next->insert(next->end(), list->begin(), list->end());
    next->push_back(entry);
    return next;
}

// Index of the last entry satisfying `match`, or -1.
template <class Entry, class Match>
std::ptrdiff_t FindLast(const EntryList<Entry>* list, Match match) {
    if (!list) return -1;
    for (std::size_t i = list->size(); i-- > 0;)
        if (match((*list)[i])) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// The list without the entry at `index`; an empty list is stored as no list.
template <class Entry>
std::shared_ptr<const EntryList<Entry>> Removed(const EntryList<Entry>& list, std::ptrdiff_t index) {
    if (list.size() == 1) return nullptr;
    auto next = std::make_shared<EntryList<Entry>>();
    next->reserve(list.size() - 1);
    next->insert(next->end(), list.begin(), list.begin() + index);
    next->insert(next->end(), list.begin() + index + 1, list.end());
    return next;
}

}  // namespace detail

// An event of the game: an immutable list of (component, operation) entries. Subscribing and
// unsubscribing replace the list with a new one, so a raise, which holds the list it began with, calls
// exactly the entries that stood when it began: an entry subscribed during a raise is first called by
// the next one, and one unsubscribed during a raise is still called by it. Main thread only (see
// MainThread.h). Class-wide events are `static inline Event<...> OnSomething;` members: the list is
// constant-initialised, so such statics need no dynamic initialisation and outlive every dynamically
// initialised static.
template <class... Args>
class Event {
public:
    using Entry = Callback<Args...>;

    constexpr Event() noexcept = default;
    // Runtime subscriptions belong to the original: a cloned component starts with an empty event.
    Event(const Event&) noexcept {}
    Event& operator=(const Event&) = delete;

    // Appends (component, op). The same entry may stand in the list more than once.
    template <class C, class M>
    requires std::derived_from<C, Component> && std::derived_from<C, M>
    void Subscribe(C* component, void (M::*op)(Args...)) {
        detail::CheckMainThread("Event::Subscribe");
        list_ = detail::Appended(list_.get(), Entry::Member(component, op));
    }

    // Removes the last entry equal to (component, op); an absent entry leaves the list as it is.
    template <class C, class M>
    requires std::derived_from<C, Component> && std::derived_from<C, M>
    void Unsubscribe(C* component, void (M::*op)(Args...)) {
        detail::CheckMainThread("Event::Unsubscribe");
        const Entry entry = Entry::Member(component, op);
        const std::ptrdiff_t at = detail::FindLast(list_.get(), [&](const Entry& e) { return e == entry; });
        if (at >= 0) list_ = detail::Removed(*list_, at);
    }

    // Calls every entry in list order; entries of destroyed components are skipped. No allocation.
    void Raise(Args... args) const {
        detail::CheckMainThread("Event::Raise");
        const std::shared_ptr<const List> snapshot = list_;
        if (!snapshot) return;
        for (const Entry& e : *snapshot) e(args...);
    }

    // Entries in the list, those of destroyed components included.
    std::size_t count() const { return list_ ? list_->size() : 0; }
    bool empty() const { return count() == 0; }

private:
    using List = detail::EntryList<Entry>;
    std::shared_ptr<const List> list_;
};

// A plain public callback list: the same entries and the same raise on a snapshot as Event, but any
// code may add, remove and raise. Copies carry the
// entries (UI bindings are scene data); a copy made while cloning registers each entry's component
// handle, so handles into the cloned hierarchy are pointed at the copy's counterparts.
template <class... Args>
class CallbackList {
public:
    using Entry = Callback<Args...>;
    using Function = typename Entry::Function;

    constexpr CallbackList() noexcept = default;
    CallbackList(const CallbackList& other) : list_(CopyForClone(other.list_)) {}
    CallbackList& operator=(const CallbackList& other) {
        if (this != &other) list_ = CopyForClone(other.list_);
        return *this;
    }

    // Appends (component, op); `op` may be declared in a base class and may be virtual.
    template <class C, class M>
    requires std::derived_from<C, Component> && std::derived_from<C, M> CallbackId
    Subscribe(C* component, void (M::*op)(Args...)) {
        return Append(Entry::Member(component, op));
    }
    // Removes the last entry equal to (component, op); an absent entry leaves the list as it is.
    template <class C, class M>
    requires std::derived_from<C, Component> && std::derived_from<C, M>
    void Unsubscribe(C* component, void (M::*op)(Args...)) { RemoveLast(Entry::Member(component, op)); }

    // A free function (or captureless lambda) called with `context` first.
    CallbackId SubscribeFunction(Function fn, void* context) { return Append(Entry::Free(fn, context)); }
    void UnsubscribeFunction(Function fn, void* context) { RemoveLast(Entry::Free(fn, context)); }

    // Any callable; it equals no other entry, so it is removed by its id.
    CallbackId SubscribeCallback(std::function<void(Args...)> fn) {
        return Append(Entry::General(std::move(fn)));
    }

    // Removes the entry with this id, whatever its form; an unknown id leaves the list as it is.
    void Unsubscribe(CallbackId id) {
        detail::CheckMainThread("CallbackList::Unsubscribe");
        if (id == 0) return;
        const std::shared_ptr<const List> seen = list_;
        const std::ptrdiff_t at = detail::FindLast(seen.get(), [&](const Entry& e) { return e.id() == id; });
        if (at >= 0) list_ = detail::Removed(*seen, at);
    }

    // Calls every entry in list order; entries of destroyed components are skipped. No allocation.
    void Raise(Args... args) const {
        detail::CheckMainThread("CallbackList::Raise");
        const std::shared_ptr<const List> snapshot = list_;
        if (!snapshot) return;
        for (const Entry& e : *snapshot) e(args...);
    }

    std::size_t count() const { return list_ ? list_->size() : 0; }
    bool empty() const { return count() == 0; }

private:
    using List = detail::EntryList<Entry>;

    CallbackId Append(Entry entry) {
        detail::CheckMainThread("CallbackList::Subscribe");
        const CallbackId id = detail::nextCallbackId++;
        entry.SetId(id);
        const std::shared_ptr<const List> seen = list_;
        list_ = detail::Appended(seen.get(), entry);
        return id;
    }
    void RemoveLast(const Entry& entry) {
        detail::CheckMainThread("CallbackList::Unsubscribe");
        const std::shared_ptr<const List> seen = list_;
        const std::ptrdiff_t at = detail::FindLast(seen.get(), [&](const Entry& e) { return e == entry; });
        if (at >= 0) list_ = detail::Removed(*seen, at);
    }
    // Builds every element in its final place (reserve first): a clone keeps the addresses of the
    // handles it records and fixes them once the hierarchy is copied.
    static std::shared_ptr<const List> CopyForClone(const std::shared_ptr<const List>& from) {
        if (!from) return nullptr;
        auto copy = std::make_shared<List>();
        copy->reserve(from->size());
        for (const Entry& e : *from) copy->emplace_back(e, typename Entry::ForClone{});
        return copy;
    }

    std::shared_ptr<const List> list_;
};

}  // namespace munch
