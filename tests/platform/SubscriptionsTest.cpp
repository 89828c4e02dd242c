// Subscriptions: a component's holder undoes its entries at the step matching the one they were made
// in, for every kind of list, and stays safe when the list's owner goes first or the component is
// cloned.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ClassEvent.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Event.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/Subscriptions.h"

namespace munch {
namespace {

// These lists are static and outlive every test, while the tests compare absolute counts. An entry
// left behind would shift the counts of a later test; each test ends by destroying its hearer and
// stepping a frame.
struct Lists {
    static inline ClassEvent<int> OnClassWide{"SubscriptionsTest.OnClassWide"};
    static inline CallbackList<int> OnPublic;
};

// Owns a per-instance event, like a hamster's eat controller.
class Announcer : public Component {
    MUNCH_COMPONENT(Announcer)

public:
    Event<int> OnLocal;
};

class Hearer : public Component {
    MUNCH_COMPONENT(Hearer)

public:
    // Made once at creation and held by created_, so switching the object off leaves this entry in
    // place.
    void OnCreate() override { created_.Subscribe(Lists::OnClassWide, this, &Hearer::OnCreatedHear); }
    void OnActivate() override {
        active_.Subscribe(Lists::OnClassWide, this, &Hearer::OnHear);
        active_.Subscribe(Lists::OnPublic, this, &Hearer::OnHear);
        // The owner is passed as a Ref together with the member, so the holder can tell later
        // whether the list still exists before touching it.
        active_.Subscribe(announcer, &Announcer::OnLocal, this, &Hearer::OnHear);
    }
    void OnHear(int v) { heard.push_back(v); }
    // Kept apart from heard, so a test can tell which of the two entries on the class-wide list
    // was called.
    void OnCreatedHear(int v) { heardSinceCreation.push_back(v); }

    Ref<Announcer> announcer;
    std::vector<int> heard;
    std::vector<int> heardSinceCreation;

private:
    Subscriptions active_{Subscriptions::WhileActive};
    Subscriptions created_{Subscriptions::UntilDestroyed};
};

struct Fixture {
    Engine engine;
    SceneObject* object = nullptr;
    Hearer* hearer = nullptr;
    Announcer* announcer = nullptr;

    Fixture() {
        engine.scenes().OpenScene([&](Scene& s) {
            SceneObject& a = s.CreateObject("announcer");
            announcer = &a.AddComponent<Announcer>();
            object = &s.CreateObject("hearer");
            hearer = &object->AddComponent<Hearer>();
            // Set after AddComponent, so the count of 1 on the local list relies on OnActivate
            // running later than this line.
            hearer->announcer = announcer;
        });
    }
    // Entries in the class-wide list from activation and from creation, the public list, the local one.
    std::vector<std::size_t> Counts() const {
        // The hearer has two entries on the class-wide list, one from creation and one from
        // activation, so a live one gives {2, 1, 1}.
        return {Lists::OnClassWide.count(), Lists::OnPublic.count(),
                announcer ? announcer->OnLocal.count() : 0};
    }
};

TEST(SubscriptionsTest, EachLifecycleStepUndoesItsOwnEntries) {
    Fixture f;
    ASSERT_EQ(f.Counts(), (std::vector<std::size_t>{2, 1, 1}));

    struct Step {
        const char* what;
        std::function<void(Fixture&)> act;
        std::vector<std::size_t> counts;
    };
    // The steps run in order on one fixture, each starting from the state the previous one left,
    // so they cannot be reordered or run alone.
    const Step steps[] = {
        {"off: the activation's entries go, the creation's stays",
         [](Fixture& x) { x.object->SetActive(false); },
         {1, 0, 0}},
        {"on again: back once each", [](Fixture& x) { x.object->SetActive(true); }, {2, 1, 1}},
        {"off and on twice more: still once each",
         [](Fixture& x) {
             // If switching off failed to undo the entries, these two rounds would raise the
             // counts from {2, 1, 1} to {4, 3, 3}.
             for (int i = 0; i < 2; ++i) {
                 x.object->SetActive(false);
                 x.object->SetActive(true);
             }
         },
         {2, 1, 1}},
        {"destroyed: nothing left",
         [](Fixture& x) {
             Destroy(*x.object);
             x.engine.StepFrames(1);
         },
         {0, 0, 0}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act(f);
        EXPECT_EQ(f.Counts(), s.counts);
    }
}

TEST(SubscriptionsTest, EveryKindOfListReachesTheListenerWhileActive) {
    Fixture f;
    // Reaches both class-wide entries, so 1 lands in heard and in heardSinceCreation; the other
    // two lists feed heard alone.
    Lists::OnClassWide.Raise(1);
    Lists::OnPublic.Raise(2);
    f.announcer->OnLocal.Raise(3);
    EXPECT_EQ(f.hearer->heard, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(f.hearer->heardSinceCreation, (std::vector<int>{1}));

    f.object->SetActive(false);
    Lists::OnClassWide.Raise(4);
    Lists::OnPublic.Raise(5);
    f.announcer->OnLocal.Raise(6);
    EXPECT_EQ(f.hearer->heard, (std::vector<int>{1, 2, 3})) << "nothing while off";
    EXPECT_EQ(f.hearer->heardSinceCreation, (std::vector<int>{1, 4})) << "the creation's entry hears on";
    f.object->SetActive(true);
    Destroy(*f.object);
    f.engine.StepFrames(1);
}

TEST(SubscriptionsTest, AListWhoseOwnerWentFirstIsLeftAlone) {
    Fixture f;
    Destroy(f.announcer->sceneObject());
    f.engine.StepFrames(1);
    // This raw pointer does not follow the object's lifetime; cleared, it makes Counts report 0
    // and not read a destroyed event.
    f.announcer = nullptr;
    f.object->SetActive(false);  // its undo finds the local list's owner gone and skips it
    EXPECT_EQ(f.Counts(), (std::vector<std::size_t>{1, 0, 0}));
    f.object->SetActive(true);  // a dead owner subscribes nothing
    EXPECT_EQ(f.Counts(), (std::vector<std::size_t>{2, 1, 0}));
    Destroy(*f.object);
    f.engine.StepFrames(1);
}

TEST(SubscriptionsTest, ACloneStartsWithItsOwnEntriesAndLeavesTheOriginalsAlone) {
    Fixture f;
    // The clone's announcer refers to the same object as the original's, which is why the local
    // list goes to 2 as well.
    SceneObject& copy = Clone(*f.object);
    EXPECT_EQ(f.Counts(), (std::vector<std::size_t>{4, 2, 2})) << "the clone went live and subscribed";

    Destroy(copy);
    f.engine.StepFrames(1);
    // Had the clone copied the original's records along with its fields, destroying it would have
    // undone those entries too and left fewer than {2, 1, 1}.
    EXPECT_EQ(f.Counts(), (std::vector<std::size_t>{2, 1, 1})) << "the clone took only its own entries";
    Lists::OnPublic.Raise(7);
    // A single 7 shows that the original's entry is still there and was not doubled.
    EXPECT_EQ(f.hearer->heard, (std::vector<int>{7}));
    Destroy(*f.object);
    f.engine.StepFrames(1);
}

}  // namespace
}  // namespace munch
