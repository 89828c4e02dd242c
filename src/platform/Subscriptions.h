// A component's subscriptions, undone by themselves at the lifecycle step that matches the one they
// were made in: a holder for "while active" entries is emptied right after the component's
// OnDeactivate, one for "until destroyed" entries right after its OnDestroy. A component subscribes
// through its holder in OnActivate (or OnCreate) and writes no mirrored unsubscription.
//
//     Subscriptions subscriptions_{Subscriptions::WhileActive};
//     void OnActivate() override {
//         subscriptions_.Subscribe(ScoreManager::OnGameEndEvent, this, &Me::OnGameEndEventListener);
//         subscriptions_.Subscribe(eatController.Get(), &EatController::StunEventLocal, this,
//                                  &Me::StunEventLocalListener);
//     }
//
// The second form is for an event that is a member of another component: the holder keeps a hold on
// that component's life and skips the undo when it has gone first (its list went with it). Entries
// are undone in the order they were made. A copy of a holder (a cloned component) starts empty.
#pragma once

#include <concepts>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Component.h"
#include "platform/Event.h"
#include "platform/Object.h"

namespace munch {

class Subscriptions {
public:
    enum Lifetime : unsigned char {
        WhileActive,     // undone after OnDeactivate
        UntilDestroyed,  // undone after OnDestroy
    };

    explicit Subscriptions(Lifetime lifetime) noexcept : lifetime_(lifetime) {}
    Subscriptions(const Subscriptions& other) noexcept : lifetime_(other.lifetime_) {}
    Subscriptions& operator=(const Subscriptions&) = delete;
    ~Subscriptions() {
        UnsubscribeAll();
        Unlink();
    }

    // An event that outlives the subscriber: a class-wide event, a public list, or one of the
    // subscriber's own members.
    template <class E, class C, class M, class... A>
    requires std::derived_from<C, Component> && std::derived_from<C, M>
    void Subscribe(E& event, C* self, void (M::*op)(A...)) {
        event.Subscribe(self, op);
        Keep<E, C, M, A...>(&event, self, op, TokenRef());
    }

    // An event that is a member of another component `owner`; nothing happens while `owner` is null.
    template <class O, class B, class E, class C, class M, class... A>
    requires std::derived_from<O, B> && std::derived_from<C, Component> && std::derived_from<C, M>
    void Subscribe(O* owner, E B::*event, C* self, void (M::*op)(A...)) {
        if (!owner) return;
        E& target = owner->*event;
        target.Subscribe(self, op);
        Keep<E, C, M, A...>(&target, self, op, static_cast<const Object*>(owner)->Token());
    }

    template <class O, class B, class E, class C, class M, class... A>
    requires std::derived_from<O, B> && std::derived_from<C, Component> && std::derived_from<C, M>
    void Subscribe(const Ref<O>& owner, E B::*event, C* self, void (M::*op)(A...)) {
        Subscribe(owner.Get(), event, self, op);
    }

    // Undoes every entry now, in the order they were made. The lifecycle step calls this.
    void UnsubscribeAll() {
        // An undo may run a destructor that subscribes nothing here, but stay safe against re-entry.
        std::vector<Entry> undoing;
        undoing.swap(entries_);
        for (Entry& e : undoing)
            if (!e.guarded || (e.owner && e.owner->object)) e.undo(e.event, e.self, e.op);
        undoing.clear();
        if (entries_.empty()) entries_.swap(undoing);  // keep the room for the next activation
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    Lifetime lifetime() const { return lifetime_; }

private:
    friend class Component;

    using Undo = void (*)(void* event, void* self, const unsigned char* op);
    static constexpr std::size_t kOpBytes = detail::kOpBytes;

    struct Entry {
        void* event;
        void* self;
        Undo undo;
        TokenRef owner;  // the event's owner, for events of another component
        bool guarded;
        unsigned char op[kOpBytes];
    };

    template <class E, class C, class M, class... A>
    void Keep(E* event, C* self, void (M::*op)(A...), TokenRef owner) {
        using Op = void (M::*)(A...);
        static_assert(sizeof(Op) <= kOpBytes && std::is_trivially_copyable_v<Op>,
                      "a listener operation must fit the entry");
        Link(self);
        Entry e{event, self, &UndoOne<E, C, M, A...>, std::move(owner), false, {}};
        e.guarded = static_cast<bool>(e.owner);
        std::memcpy(e.op, &op, sizeof op);
        entries_.push_back(std::move(e));
    }

    template <class E, class C, class M, class... A>
    static void UndoOne(void* event, void* self, const unsigned char* op) {
        void (M::*fn)(A...);
        std::memcpy(&fn, op, sizeof fn);
        static_cast<E*>(event)->Unsubscribe(static_cast<C*>(self), fn);
    }

    // Joins the component's chain of holders on the first subscription, so that its lifecycle steps
    // find it.
    void Link(Component* self) {
        if (component_) return;
        component_ = self;
        Subscriptions** at = &self->subscriptions_;
        while (*at) at = &(*at)->next_;
        *at = this;
    }
    void Unlink() {
        if (!component_) return;
        for (Subscriptions** at = &component_->subscriptions_; *at; at = &(*at)->next_)
            if (*at == this) {
                *at = next_;
                break;
            }
        component_ = nullptr;
        next_ = nullptr;
    }

    std::vector<Entry> entries_;
    Component* component_ = nullptr;
    Subscriptions* next_ = nullptr;
    Lifetime lifetime_;
};

}  // namespace munch
