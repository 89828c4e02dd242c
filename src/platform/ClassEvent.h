// Class-wide events (`static inline ClassEvent<...> OnSomething{"Owner.OnSomething"};`) and the census
// that lists them, so a long run can check that no list grows from one scene load to the next.
#pragma once

#include <cstddef>

#include "platform/Event.h"

namespace munch {

namespace detail {

// One class-wide event in the census: a node of a push-only list. The node lives inside its event,
// which has static storage, so nodes are never freed.
struct ClassWideLink {
    const char* name;
    std::size_t (*entries)(const void* event);
    const void* event = nullptr;
    ClassWideLink* next = nullptr;
    bool listed = false;
};

inline constinit ClassWideLink* classWideEvents = nullptr;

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
    static std::size_t EntriesOf(const void* event) { return static_cast<const ClassEvent*>(event)->count(); }

    void JoinCensus() {
        if (link_.listed) return;
        link_.listed = true;
        link_.event = this;
        link_.next = detail::classWideEvents;
        detail::classWideEvents = &link_;
    }

    detail::ClassWideLink link_;
};

// The class-wide events subscribed to so far, newest first.
struct ClassEventCensus {
    template <class Visit>  // Visit(const char* name, std::size_t entries)
    static void ForEach(Visit visit) {
        detail::CheckMainThread("ClassEventCensus::ForEach");
        for (const detail::ClassWideLink* link = detail::classWideEvents; link; link = link->next)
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
