// Event and CallbackList: list order, last-equal removal, raising on a snapshot, overrides, dead
// components, copies and clones.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/AllocationCounter.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Event.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"

namespace munch {
namespace {

using Log = std::vector<std::string>;

// Records its calls in a log that several listeners share, so one comparison checks both who was
// called and in what order. With name "a" and value 1, OnValue writes "a1", OnOther "a-other1" and
// OnOverridable "a-base1". The log is borrowed and must outlive the listener's calls. A
// default-constructed listener has a null log, and these operations use it unchecked, so it must
// not be called through them.
class Listener : public Component {
    MUNCH_COMPONENT(Listener)

public:
    Listener() = default;
    Listener(std::string n, Log* l) : name(std::move(n)), log(l) {}

    void OnValue(int v) {
        // The hook runs first, so whatever it causes to be logged comes before this listener's own
        // entry. The nested raise case depends on that order.
        if (hook) hook();
        log->push_back(name + std::to_string(v));
    }
    void OnOther(int v) { log->push_back(name + "-other" + std::to_string(v)); }
    virtual void OnOverridable(int v) { log->push_back(name + "-base" + std::to_string(v)); }

    std::string name;
    Log* log = nullptr;
    std::function<void()> hook;  // runs inside OnValue, before it logs
};

// Overrides only the virtual operation and logs a different suffix, so the log shows which body
// ran when the entry was subscribed through the base class's member pointer.
class SpecialListener : public Listener {
    MUNCH_COMPONENT(SpecialListener)

public:
    using Listener::Listener;
    void OnOverridable(int v) override { log->push_back(name + "-special" + std::to_string(v)); }
};

// A second base that is not a Component: its operations need a this-adjustment.
class Scored {
public:
    virtual ~Scored() = default;
    // The base adds v and ScoredListener's override adds 100 * v, so the total alone tells which
    // one ran: a raise with 2 gives 2 here and 200 there.
    virtual void OnScore(int v) { score += v; }
    int score = 0;
};

// Scored comes after Listener in the base list, so its part of the object does not start where the
// Listener part does. A call to OnScore through a raw component address would work on the wrong
// memory.
class ScoredListener : public Listener, public Scored {
    MUNCH_COMPONENT(ScoredListener)

public:
    using Listener::Listener;
    void OnScore(int v) override { score += 100 * v; }
};

// Laid out like Scored, so that its operation's member pointer has the same bytes as Scored's.
class Ranked {
public:
    virtual ~Ranked() = default;
    virtual void OnRank(int v) { rank = v; }
    int rank = 0;
};

// Overrides neither operation, so a raise changes exactly the field of the base whose operation is
// in the list. The tests may leave its log null because OnScore and OnRank never log.
class RankedScoredListener : public Listener, public Scored, public Ranked {
    MUNCH_COMPONENT(RankedScoredListener)
};

// Owns a per-instance event and a UI-like callback list, as game components do.
class Announcer : public Component {
    MUNCH_COMPONENT(Announcer)

public:
    // The two members differ in how they copy: a cloned component starts with an empty Event but
    // keeps the entries of its CallbackList. Having both in one component lets a single clone show
    // the two rules side by side.
    Event<int> OnAnnounce;
    CallbackList<int> onClick;
};

// Class-wide events are static inline members; they must be constant-initialised.
struct ClassWide {
    static inline Event<int> OnSomething;
    static inline CallbackList<> OnPublic;
};
// constinit turns a constructor that needs run-time work into a compile error. Such an object is
// ready before any dynamic initialiser runs, so code in another static's initialiser can use it.
constinit Event<int> constantEvent;
constinit CallbackList<int> constantList;

// --- Order and removal, the same table for both list kinds -------------------------------------------

enum class Op { Add, Remove };
enum class Which { Value, Other };
struct Step {
    Op op;
    int listener;  // index into {a, b, c}
    // Defaults to OnValue, so a step needs the third member only where the case is about telling
    // two operations of one listener apart.
    Which which = Which::Value;
};
struct OrderCase {
    const char* name;
    std::vector<Step> steps;
    // Also gives the expected number of entries, since each entry logs exactly one string per
    // raise.
    Log expected;  // of one raise with 1
};

// Entries are compared by listener and operation together, and the position of the removed one
// matters. After adding a, b, a, one removal of a must leave "a1", "b1"; taking the first match
// instead would leave "b1", "a1".
const std::vector<OrderCase> kOrderCases = {
    {"subscribe appends at the end", {{Op::Add, 0}, {Op::Add, 1}, {Op::Add, 2}}, {"a1", "b1", "c1"}},
    {"duplicates are called once per occurrence",
     {{Op::Add, 0}, {Op::Add, 1}, {Op::Add, 0}},
     {"a1", "b1", "a1"}},
    {"unsubscribe removes the last equal entry",
     {{Op::Add, 0}, {Op::Add, 1}, {Op::Add, 0}, {Op::Remove, 0}},
     {"a1", "b1"}},
    {"removing twice removes both occurrences",
     {{Op::Add, 0}, {Op::Add, 1}, {Op::Add, 0}, {Op::Remove, 0}, {Op::Remove, 0}},
     {"b1"}},
    {"another operation of the same component is another entry",
     {{Op::Add, 0, Which::Value}, {Op::Add, 0, Which::Other}, {Op::Remove, 0, Which::Value}},
     {"a-other1"}},
    {"the same operation of another component is another entry",
     {{Op::Add, 0}, {Op::Add, 1}, {Op::Remove, 1}},
     {"a1"}},
    {"removing an absent entry changes nothing",
     {{Op::Add, 0}, {Op::Add, 1}, {Op::Remove, 2}, {Op::Remove, 0, Which::Other}},
     {"a1", "b1"}},
    {"removing from an empty list changes nothing", {{Op::Remove, 0}}, {}},
    {"activated, deactivated, activated again: in the list once",
     {{Op::Add, 0}, {Op::Add, 1}, {Op::Remove, 0}, {Op::Add, 0}},
     {"b1", "a1"}},
};

template <class List>
void Apply(List& list, const Step& s, Listener* const* listeners) {
    // Both operations have the same signature, so the conditional yields one member pointer type,
    // and the same call works for Event and CallbackList alike.
    auto op = s.which == Which::Value ? &Listener::OnValue : &Listener::OnOther;
    Listener* l = listeners[s.listener];
    if (s.op == Op::Add)
        list.Subscribe(l, op);
    else
        list.Unsubscribe(l, op);
}

template <class List>
void RunOrderCases() {
    for (const OrderCase& c : kOrderCases) {
        SCOPED_TRACE(c.name);
        Log log;
        // Everything is built anew for each case, so no entry or log line carries over. The third
        // listener is called cc because c is the case itself.
        Listener a("a", &log), b("b", &log), cc("c", &log);
        Listener* const listeners[] = {&a, &b, &cc};
        List list;
        for (const Step& s : c.steps) Apply(list, s, listeners);
        // Checked before the raise, so a wrong count is reported separately from a wrong call
        // order.
        EXPECT_EQ(list.count(), c.expected.size());
        EXPECT_EQ(list.empty(), c.expected.empty());
        list.Raise(1);
        EXPECT_EQ(log, c.expected);
    }
}

TEST(EventTest, OrderAndRemoval) {
    RunOrderCases<Event<int>>();
}
TEST(CallbackListTest, OrderAndRemoval) {
    RunOrderCases<CallbackList<int>>();
}

TEST(EventTest, RaisingEmptyDoesNothing) {
    Event<> e;
    EXPECT_TRUE(e.empty());
    e.Raise();
    CallbackList<int> l;
    l.Raise(3);
    EXPECT_TRUE(l.empty());
}

TEST(EventTest, PayloadReachesEveryListenerInOrder) {
    struct Pair : Component {
        MUNCH_COMPONENT(Pair)
    public:
        void On(const std::string& s, int n) { got.push_back(s + std::to_string(n)); }
        std::vector<std::string> got;
    };
    Pair p, q;
    // The payload types must match the listener's parameters, here a const reference. The
    // temporary string made from "x" lives until Raise returns, and each listener stores its own
    // concatenated copy.
    Event<const std::string&, int> e;
    e.Subscribe(&p, &Pair::On);
    e.Subscribe(&q, &Pair::On);
    e.Raise("x", 2);
    e.Raise("y", 3);
    EXPECT_EQ(p.got, (std::vector<std::string>{"x2", "y3"}));
    EXPECT_EQ(q.got, (std::vector<std::string>{"x2", "y3"}));
}

// --- Raising on the list as it stood when the raise began ---------------------------------------------

template <class List>
void Sub(List& l, Listener* who) {
    l.Subscribe(who, &Listener::OnValue);
}
template <class List>
void Unsub(List& l, Listener* who) {
    l.Unsubscribe(who, &Listener::OnValue);
}

// In each block the hook sits on a, the first listener, so the list changes while later entries
// are still waiting to be called. Where there is a second raise, it shows that the change did take
// effect afterwards.
template <class List>
void RunSnapshotCases() {
    {
        SCOPED_TRACE("unsubscribing a later listener during a raise");
        Log log;
        Listener a("a", &log), b("b", &log), c("c", &log);
        List list;
        Sub(list, &a);
        Sub(list, &b);
        Sub(list, &c);
        a.hook = [&] { Unsub(list, &c); };
        list.Raise(1);
        list.Raise(2);
        // c is removed while a is being called, yet "c1" still appears, because the raise works on
        // the list as it was at its start. The second raise runs the hook again, which then
        // removes an entry that is already absent.
        EXPECT_EQ(log, (Log{"a1", "b1", "c1", "a2", "b2"}));
    }
    {
        SCOPED_TRACE("subscribing during a raise");
        Log log;
        Listener a("a", &log), b("b", &log), d("d", &log);
        List list;
        Sub(list, &a);
        Sub(list, &b);
        a.hook = [&] {
            Sub(list, &d);
            a.hook = nullptr;
        };
        list.Raise(1);
        list.Raise(2);
        // d joins during the raise of 1 and so has no "d1". It stands at the end of the list for
        // the raise of 2.
        EXPECT_EQ(log, (Log{"a1", "b1", "a2", "b2", "d2"}));
    }
    {
        SCOPED_TRACE("a listener unsubscribing itself during a raise");
        Log log;
        Listener a("a", &log), b("b", &log);
        List list;
        Sub(list, &a);
        Sub(list, &b);
        a.hook = [&] { Unsub(list, &a); };
        list.Raise(1);
        list.Raise(2);
        // "a1" is logged because a's call is already under way when its entry goes. "b1" shows
        // that the removal does not make the running raise skip the entry after it.
        EXPECT_EQ(log, (Log{"a1", "b1", "b2"}));
    }
    {
        SCOPED_TRACE("a listener raising the same list again");
        Log log;
        Listener a("a", &log), b("b", &log);
        List list;
        Sub(list, &a);
        Sub(list, &b);
        a.hook = [&] {
            a.hook = nullptr;
            list.Raise(9);
        };
        list.Raise(1);
        // The inner raise of 9 runs through both listeners before a logs its own 1, since the hook
        // comes before the logging. The outer raise then carries on with b.
        EXPECT_EQ(log, (Log{"a9", "b9", "a1", "b1"}));
    }
}

TEST(EventTest, RaiseUsesTheListAsItStoodWhenItBegan) {
    RunSnapshotCases<Event<int>>();
}
TEST(CallbackListTest, RaiseUsesTheListAsItStoodWhenItBegan) {
    RunSnapshotCases<CallbackList<int>>();
}

TEST(EventTest, ListenerMayDestroyTheEventItIsRaisedFrom) {
    Log log;
    Listener a("a", &log), b("b", &log);
    auto owner = std::make_unique<Announcer>();
    owner->OnAnnounce.Subscribe(&a, &Listener::OnValue);
    owner->OnAnnounce.Subscribe(&b, &Listener::OnValue);
    // Destroys the event in the middle of its own raise. b must still be called, so the raise
    // cannot depend on the event object's memory once a listener has run.
    a.hook = [&] { owner.reset(); };
    // The hook empties owner, so the raise goes through a plain pointer taken beforehand.
    Announcer* raw = owner.get();
    raw->OnAnnounce.Raise(1);
    EXPECT_EQ(log, (Log{"a1", "b1"}));
}

// --- Overrides, base-class operations, this-adjustment ------------------------------------------------

TEST(EventTest, VirtualOperationCallsTheOverrideAndIsRemovedByTheSameEntry) {
    Log log;
    SpecialListener s("s", &log);
    Listener plain("p", &log);
    Event<int> e;
    // As a base class's OnActivate does it: `this` is a Listener*, the operation Listener's.
    e.Subscribe(static_cast<Listener*>(&s), &Listener::OnOverridable);
    // Both entries hold the same member pointer, and the object decides which body runs: the
    // override for s, the base version for plain.
    e.Subscribe(&plain, &Listener::OnOverridable);
    e.Raise(1);
    EXPECT_EQ(log, (Log{"s-special1", "p-base1"}));
    // The same declared operation with the component seen through its own class is the same entry.
    e.Unsubscribe(&s, &Listener::OnOverridable);
    EXPECT_EQ(e.count(), 1u);
    log.clear();
    e.Raise(2);
    EXPECT_EQ(log, (Log{"p-base2"}));
}

TEST(EventTest, BaseOperationWithDerivedComponent) {
    Log log;
    SpecialListener s("s", &log);
    Event<int> e;
    e.Subscribe(&s, &Listener::OnValue);
    e.Subscribe(&s, &Listener::OnValue);
    // Two equal entries were added through the derived pointer, and one is removed through the
    // base pointer. A single "s1" proves that the pointer's static type is not part of an entry's
    // identity.
    e.Unsubscribe(static_cast<Listener*>(&s), &Listener::OnValue);
    e.Raise(1);
    EXPECT_EQ(log, (Log{"s1"}));
}

TEST(EventTest, OperationOfASecondBaseGetsTheRightThis) {
    Log log;
    ScoredListener x("x", &log);
    Event<int> e;
    e.Subscribe(&x, &Scored::OnScore);
    e.Subscribe(&x, &Listener::OnValue);
    e.Raise(2);
    EXPECT_EQ(x.score, 200);  // the override, called on the Scored part of x
    EXPECT_EQ(log, (Log{"x2"}));
    e.Unsubscribe(&x, &Scored::OnScore);
    e.Raise(1);
    // Still 200 after a raise with 1: had the Scored entry stayed, the override would have brought
    // it to 300. The one entry left is the OnValue one.
    EXPECT_EQ(x.score, 200);
    EXPECT_EQ(e.count(), 1u);
}

TEST(EventTest, OperationsOfDifferentClassesWithTheSameBytesAreDifferentEntries) {
    RankedScoredListener x;
    auto score = &Scored::OnScore;
    auto rank = &Ranked::OnRank;
    // On the Itanium ABI both are "first own virtual after the destructor": equal bytes. Where they
    // differ anyway, the test still holds.
    if (sizeof score == sizeof rank && std::memcmp(&score, &rank, sizeof score) != 0)
        std::cout << "note: member pointers of Scored and Ranked differ in their bytes here\n";
    Event<int> e;
    e.Subscribe(&x, score);
    e.Unsubscribe(&x, rank);
    // A comparison of object and raw bytes alone would take rank for score wherever the bytes
    // agree, and drop the entry. The class the operation belongs to has to count as well.
    EXPECT_EQ(e.count(), 1u);
    e.Raise(3);
    EXPECT_EQ(x.score, 3);
    EXPECT_EQ(x.rank, 0);
}

TEST(EventTest, OperationBuffersFitThisPlatformsMemberPointers) {
    // Sized from the ABI, not from a 64-bit assumption: two words on the Itanium ABI (8 bytes on
    // 32-bit Arm), more where an ABI needs it.
    static_assert(sizeof(void(ScoredListener::*)(int)) <= detail::kOpBytes);
    static_assert(sizeof(void(Scored::*)(int)) <= detail::kOpBytes);
    // The shape that SubscribeFunction takes for an int payload: a plain function whose first
    // parameter is the context pointer.
    static_assert(sizeof(void (*)(void*, int)) <= detail::kOpBytes);
    EXPECT_GE(detail::kOpBytes, 2 * sizeof(void*));
}

// --- Destroyed components -----------------------------------------------------------------------------

TEST(EventTest, DestroyedComponentIsSkipped) {
    Log log;
    auto gone = std::make_unique<Listener>("g", &log);
    Listener stays("s", &log);
    Event<int> e;
    e.Subscribe(gone.get(), &Listener::OnValue);
    e.Subscribe(&stays, &Listener::OnValue);
    // Destroyed without unsubscribing first, so the list is left with an entry whose component no
    // longer exists.
    gone.reset();
    e.Raise(1);
    EXPECT_EQ(log, (Log{"s1"}));
    EXPECT_EQ(e.count(), 2u);  // a safety net only: the dead entry stays until unsubscribed
}

TEST(EventTest, ComponentDestroyedDuringARaiseIsNotCalled) {
    Log log;
    Listener a("a", &log);
    auto later = std::make_unique<Listener>("l", &log);
    CallbackList<int> list;
    Event<int> e;
    e.Subscribe(&a, &Listener::OnValue);
    e.Subscribe(later.get(), &Listener::OnValue);
    list.Subscribe(&a, &Listener::OnValue);
    list.Subscribe(later.get(), &Listener::OnValue);
    // later is alive when the raise begins and dead when its turn comes. Working on the list as it
    // stood is therefore not enough; whether a component still exists has to be checked just
    // before its call.
    a.hook = [&] { later.reset(); };
    e.Raise(1);
    EXPECT_EQ(log, (Log{"a1"}));
    a.hook = nullptr;
    later = std::make_unique<Listener>("l", &log);
    a.hook = [&] { later.reset(); };
    log.clear();
    list.Raise(2);
    EXPECT_EQ(log, (Log{"a2"}));
}

TEST(EventTest, NewComponentAtADeadOnesAddressDoesNotMatchItsEntry) {
    Log log;
    Event<int> e;
    auto first = std::make_unique<Listener>("f", &log);
    e.Subscribe(first.get(), &Listener::OnValue);
    first.reset();
    Listener fresh("n", &log);  // may or may not reuse the address: either way the dead entry stays
    e.Unsubscribe(&fresh, &Listener::OnValue);
    EXPECT_EQ(e.count(), 1u);
}

// --- Copies -------------------------------------------------------------------------------------------

TEST(EventTest, CopyOfAnEventIsEmpty) {
    Log log;
    Listener a("a", &log);
    Announcer original;
    original.OnAnnounce.Subscribe(&a, &Listener::OnValue);
    original.onClick.Subscribe(&a, &Listener::OnOther);

    std::unique_ptr<Component> copy = original.CloneComponent();
    // The clone comes back as a Component pointer. The cast holds because the original is an
    // Announcer and a clone has the class of its original.
    auto& announcerCopy = static_cast<Announcer&>(*copy);
    EXPECT_TRUE(announcerCopy.OnAnnounce.empty());
    EXPECT_EQ(announcerCopy.onClick.count(), 1u);
    EXPECT_EQ(original.OnAnnounce.count(), 1u);

    announcerCopy.OnAnnounce.Raise(1);
    announcerCopy.onClick.Raise(2);
    // Only the click entry was copied. If the event's entry had come along, "a1" would stand in
    // front.
    EXPECT_EQ(log, (Log{"a-other2"}));
}

TEST(CallbackListTest, CopyKeepsEntriesAndThenGoesItsOwnWay) {
    Log log;
    Listener a("a", &log), b("b", &log);
    CallbackList<int> original;
    original.Subscribe(&a, &Listener::OnValue);
    const CallbackId id = original.SubscribeCallback([&](int v) { log.push_back("cb" + std::to_string(v)); });

    CallbackList<int> copy = original;
    copy.Subscribe(&b, &Listener::OnValue);
    // The id was handed out by the original, yet it removes the matching entry in the copy, so ids
    // travel with the entries. The original is untouched and still logs "cb1".
    copy.Unsubscribe(id);
    original.Raise(1);
    copy.Raise(2);
    EXPECT_EQ(log, (Log{"a1", "cb1", "a2", "b2"}));

    CallbackList<int> assigned;
    assigned = copy;
    EXPECT_EQ(assigned.count(), 2u);
}

TEST(CallbackListTest, CopyDuringACloneRecordsHandlesForRemapping) {
    Log log;
    Listener a("a", &log), aCopy("a'", &log);
    CallbackList<int> original;
    original.Subscribe(&a, &Listener::OnValue);
    // An entry without a component. It is copied with the list but adds nothing to the recorded
    // handles, which is why one handle is expected from a list of two entries.
    original.SubscribeFunction([](void*, int) {}, nullptr);
    Event<int> event;
    event.Subscribe(&a, &Listener::OnValue);

    CloneContext context;
    // While this pointer is set, copying a list reports its component handles to the context. It
    // is cleared again before the first ASSERT, so an early return cannot leave it pointing at a
    // destroyed local.
    CloneContext::current = &context;
    CallbackList<int> copy = original;
    Event<int> eventCopy = event;             // empty: nothing to record
    event.Subscribe(&a, &Listener::OnOther);  // rebuilding a list records nothing either
    original.Subscribe(&a, &Listener::OnOther);
    CloneContext::current = nullptr;

    ASSERT_EQ(context.recorded.size(), 1u);  // the one component handle of the copied list
    for (RefBase* ref : context.recorded) {
        ASSERT_EQ(ref->Target(), &a);
        // The recorded handles belong to the copied list, so pointing them at aCopy changes whom
        // copy calls. The raise then logs "a'1" rather than "a1".
        ref->Retarget(&aCopy);
    }
    copy.Raise(1);
    EXPECT_EQ(log, (Log{"a'1"}));
    EXPECT_TRUE(eventCopy.empty());
}

// --- CallbackList's other entry forms ------------------------------------------------------------------

TEST(CallbackListTest, FunctionAndCallbackEntries) {
    Log log;
    Listener a("a", &log);
    CallbackList<int> list;
    // Captures nothing, so it converts to a plain function pointer, and the log reaches it through
    // the context argument. Function and context together identify the entry.
    auto fn = [](void* ctx, int v) { static_cast<Log*>(ctx)->push_back("fn" + std::to_string(v)); };
    list.SubscribeFunction(fn, &log);
    list.Subscribe(&a, &Listener::OnValue);
    const CallbackId cb = list.SubscribeCallback([&](int v) { log.push_back("cb" + std::to_string(v)); });
    list.SubscribeFunction(fn, &log);
    list.Raise(1);
    EXPECT_EQ(log, (Log{"fn1", "a1", "cb1", "fn1"}));

    log.clear();
    list.UnsubscribeFunction(fn, &log);  // the last of the two
    Log other;
    list.UnsubscribeFunction(fn, &other);  // another context: absent
    list.Unsubscribe(cb);
    list.Unsubscribe(cb);             // already gone
    list.Unsubscribe(CallbackId{0});  // never handed out
    list.Raise(2);
    // Of fn, a, cb, fn, the last fn and the callback are gone, which leaves the first fn and a in
    // their old order. The three removals that match nothing changed nothing.
    EXPECT_EQ(log, (Log{"fn2", "a2"}));
    EXPECT_EQ(list.count(), 2u);
}

TEST(CallbackListTest, RemoveByIdWorksForEveryForm) {
    Log log;
    Listener a("a", &log);
    CallbackList<int> list;
    const CallbackId m = list.Subscribe(&a, &Listener::OnValue);
    const CallbackId f = list.SubscribeFunction([](void*, int) {}, nullptr);
    // All entry forms draw on one set of ids, because Unsubscribe takes an id without being told
    // which form it names.
    EXPECT_NE(m, f);
    list.Unsubscribe(m);
    list.Unsubscribe(f);
    EXPECT_TRUE(list.empty());
}

// --- Class-wide statics, allocation, concurrency -------------------------------------------------------

TEST(EventTest, ClassWideStaticEvents) {
    Log log;
    Listener a("a", &log);
    ClassWide::OnSomething.Subscribe(&a, &Listener::OnValue);
    constantEvent.Subscribe(&a, &Listener::OnOther);
    int pushes = 0;
    const CallbackId id = ClassWide::OnPublic.SubscribeCallback([&] { ++pushes; });
    ClassWide::OnSomething.Raise(1);
    constantEvent.Raise(2);
    ClassWide::OnPublic.Raise();
    // These lists outlive the test while a is a local, so each entry is taken out again. Otherwise
    // a later test would start with a leftover entry.
    ClassWide::OnSomething.Unsubscribe(&a, &Listener::OnValue);
    constantEvent.Unsubscribe(&a, &Listener::OnOther);
    ClassWide::OnPublic.Unsubscribe(id);
    EXPECT_EQ(log, (Log{"a1", "a-other2"}));
    EXPECT_EQ(pushes, 1);
    EXPECT_TRUE(ClassWide::OnSomething.empty());
    EXPECT_TRUE(constantEvent.empty());
    EXPECT_TRUE(ClassWide::OnPublic.empty());
}

TEST(EventTest, RaisingDoesNotAllocate) {
    struct Counter : Component {
        MUNCH_COMPONENT(Counter)
    public:
        void On(int v) { total += v; }
        virtual void OnVirtual(int v) { total += 10 * v; }
        int total = 0;
    };
    Counter c;
    auto dead = std::make_unique<Counter>();
    Event<int> e;
    CallbackList<int> list;
    for (int i = 0; i < 8; ++i) {
        e.Subscribe(&c, &Counter::On);
        e.Subscribe(&c, &Counter::OnVirtual);
        list.Subscribe(&c, &Counter::On);
    }
    // Its component dies before the raise, so the measured part also covers passing over a dead
    // entry.
    e.Subscribe(dead.get(), &Counter::On);
    list.SubscribeFunction([](void* ctx, int v) { static_cast<Counter*>(ctx)->total += v; }, &c);
    list.SubscribeCallback([&](int v) { c.total += v; });
    dead.reset();

    // Opened only after all subscribing and destroying is done, so that only what the two raises
    // allocate is counted.
    test::AllocationScope scope;
    e.Raise(1);
    list.Raise(1);
    EXPECT_EQ(scope.count(), 0u);
    // The event's eight rounds add 1 + 10 each, 88 in all. The list adds 8 from the member entries
    // and 1 each from the function and the callback, so the total is 98. The dead component adds
    // nothing.
    EXPECT_EQ(c.total, 8 * 11 + 8 + 2);
}

// The engine is single-threaded by contract; the test builds stop a subscription, a raise or a list
// change made from another thread instead of letting it race.
TEST(EventDeathTest, OffMainThreadUseStops) {
#if defined(MUNCH_THREAD_CHECKS)
    Log unused;
    Listener l("", &unused);
    Event<int> e;
    CallbackList<int> list;
    e.Subscribe(&l, &Listener::OnOther);  // this thread is the main one from here on
    // Runs the call on a new thread and waits for it, so a call that is not stopped returns
    // normally and the death test fails.
    const auto elsewhere = [](auto f) {
        std::thread t(f);
        t.join();
    };
    // The statement runs in a child process, and the pattern is matched against what that process
    // writes to stderr before it dies.
    EXPECT_DEATH(elsewhere([&] { e.Subscribe(&l, &Listener::OnOther); }),
                 "Event::Subscribe called off the main thread");
    EXPECT_DEATH(elsewhere([&] { e.Unsubscribe(&l, &Listener::OnOther); }), "Event::Unsubscribe");
    EXPECT_DEATH(elsewhere([&] { e.Raise(1); }), "Event::Raise");
    EXPECT_DEATH(elsewhere([&] { list.Subscribe(&l, &Listener::OnOther); }), "CallbackList::Subscribe");
    EXPECT_DEATH(elsewhere([&] { list.Raise(1); }), "CallbackList::Raise");
    // The list is as it was: the aborted calls ran in the death tests' own processes.
    EXPECT_EQ(e.count(), 1u);
    // The list's Subscribe was attempted only in a child process, so nothing was ever added here.
    EXPECT_TRUE(list.empty());
#else
    GTEST_SKIP() << "thread checks are compiled in Debug and RelWithDebInfo builds";
#endif
}

// --- In a scene: the lifecycle pattern and cloning ----------------------------------------------------

Event<int>& SceneEvent() {
    static Event<int> e;
    return e;
}

// Subscribes on activation and unsubscribes on deactivation, as every game listener does.
class LiveListener : public Component {
    MUNCH_COMPONENT(LiveListener)

public:
    // Activation and deactivation must name the same object and the same operation, since that
    // pair is what finds the entry again.
    void OnActivate() override { SceneEvent().Subscribe(this, &LiveListener::OnValue); }
    void OnDeactivate() override { SceneEvent().Unsubscribe(this, &LiveListener::OnValue); }
    void OnValue(int v) { calls.push_back(v); }
    std::vector<int> calls;
};

TEST(EventSceneTest, ActivateDeactivateActivateLeavesOneEntry) {
    Engine engine;
    LiveListener* l = nullptr;
    SceneObject* obj = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        obj = &s.CreateObject("listener");
        l = &obj->AddComponent<LiveListener>();
    });
    ASSERT_NE(l, nullptr);
    // Already subscribed when OpenScene returns, so the object built in the callback has been
    // activated by then.
    EXPECT_EQ(SceneEvent().count(), 1u);
    obj->SetActive(false);
    EXPECT_TRUE(SceneEvent().empty());
    obj->SetActive(true);
    EXPECT_EQ(SceneEvent().count(), 1u);
    SceneEvent().Raise(5);
    EXPECT_EQ(l->calls, (std::vector<int>{5}));
    // Unloading has to deactivate the listener too. The event is a static that outlives the
    // engine, so an entry left behind would show up in the next test that uses it.
    engine.scenes().UnloadAll();
    EXPECT_TRUE(SceneEvent().empty());
}

TEST(EventSceneTest, CloneRemapsCallbackListEntriesAndEmptiesEvents) {
    Engine engine;
    Log log;
    SceneObject* button = nullptr;
    Listener* target = nullptr;
    // Belongs to no scene object, so cloning the button makes no copy of it, and the cloned list
    // has to go on calling this same listener.
    Listener outside("outside", &log);
    engine.scenes().OpenScene([&](Scene& s) {
        button = &s.CreateObject("button");
        target = &button->AddComponent<Listener>("inside", &log);
        auto& announcer = button->AddComponent<Announcer>();
        announcer.onClick.Subscribe(target, &Listener::OnValue);
        announcer.onClick.Subscribe(&outside, &Listener::OnValue);
        announcer.OnAnnounce.Subscribe(target, &Listener::OnValue);
    });
    ASSERT_NE(button, nullptr);
    SceneObject& copy = Clone(*button);
    auto* copiedTarget = copy.GetComponent<Listener>();
    auto* copiedAnnouncer = copy.GetComponent<Announcer>();
    ASSERT_NE(copiedTarget, nullptr);
    ASSERT_NE(copiedAnnouncer, nullptr);
    // The clone starts with the original's name, so without a new one the log could not tell the
    // copied target from the original.
    copiedTarget->name = "copy";
    EXPECT_TRUE(copiedAnnouncer->OnAnnounce.empty());
    copiedAnnouncer->onClick.Raise(1);
    EXPECT_EQ(log, (Log{"copy1", "outside1"}));  // inside the clone: remapped; outside: kept
    log.clear();
    button->GetComponent<Announcer>()->onClick.Raise(2);
    // Retargeting the clone's entries must leave the original's list alone: it still calls its own
    // target.
    EXPECT_EQ(log, (Log{"inside2", "outside2"}));
    // The engine is declared before the log and outside, so it is destroyed after them. Unloading
    // here ends the scene while both still exist.
    engine.scenes().UnloadAll();
}

}  // namespace
}  // namespace munch
