// Class-wide events (`static inline ClassEvent<...> OnSomething{"Owner.OnSomething"};`) and the census
// that lists them, so a long run can check that no list grows from one scene load to the next.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/Event.h"

namespace munch {

namespace detail {

// One class-wide event in the census: a node of a lock-free, push-only list. The node lives inside
// its event, which has static storage, so nodes are never freed and the list needs no lock to walk.
struct ClassWideLink {
    const char* name;
    std::size_t (*entries)(const void* event);
    const void* event = nullptr;
    ClassWideLink* next = nullptr;
    std::atomic<bool> listed{false};
};

inline constinit std::atomic<ClassWideLink*> classWideEvents{nullptr};
static_assert(std::atomic<ClassWideLink*>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the census must be safe to use from any thread without a lock");

}  // namespace detail

// An Event with static storage that joins the census on its first subscription. An event nobody has
// subscribed to holds no entries, so the census totals are the same as if every event were listed from
// the start. The constructor is constexpr: these statics are constant-initialised like a plain Event.
template <class... Args>
class ClassEvent : public Event<Args...> {
public:
    constexpr explicit ClassEvent(const char* name) noexcept : link_{name, &EntriesOf} {}
    ClassEvent(const ClassEvent&) = delete;
    ClassEvent& operator=(const ClassEvent&) = delete;

    template <class C, class M>
        requires std::derived_from<C, Component> && std::derived_from<C, M>
    void Subscribe(C* component, void (M::*op)(Args...)) {
        JoinCensus();
        Event<Args...>::Subscribe(component, op);
    }

    const char* name() const { return link_.name; }

private:
    static std::size_t EntriesOf(const void* event) {
        return static_cast<const ClassEvent*>(event)->Count();
    }

    void JoinCensus() {
        if (link_.listed.load(std::memory_order_acquire) || link_.listed.exchange(true, std::memory_order_acq_rel))
            return;
        link_.event = this;
        detail::ClassWideLink* head = detail::classWideEvents.load(std::memory_order_relaxed);
        do {
            link_.next = head;
        } while (!detail::classWideEvents.compare_exchange_weak(head, &link_, std::memory_order_release,
                                                                 std::memory_order_relaxed));
    }

    detail::ClassWideLink link_;
};

// The class-wide events subscribed to so far, newest first.
struct ClassEventCensus {
    template <class Visit>  // Visit(const char* name, std::size_t entries)
    static void ForEach(Visit visit) {
        for (const detail::ClassWideLink* link = detail::classWideEvents.load(std::memory_order_acquire); link;
             link = link->next)
            visit(link->name, link->entries(link->event));
    }
    // Entries across all of them, those of destroyed components included.
    static std::size_t TotalEntries() {
        std::size_t total = 0;
        ForEach([&total](const char*, std::size_t entries) { total += entries; });
        return total;
    }
};

}  // namespace munch
