/*
 * Checks when components receive their lifecycle calls and what cloning, destroying, loading and
 * searching do to scene objects. Most tests attach LifecycleLog components, which write entries
 * such as "a.create" to one shared log, then compare that log with the expected order. Create and
 * activate run as soon as an object is live and active, while first-frame and frame calls wait for
 * an engine step. Destruction and scene loads also wait for a step, so a test has to step the
 * engine before it looks for their effects.
 */
#include <gtest/gtest.h>

#include "LifecycleLog.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Scene.h"

using namespace munch;
using munch::test::LifecycleLog;
using munch::test::Log;

namespace {

class SceneTest : public ::testing::Test {
protected:
    // The log is shared between tests, so entries left by an earlier one would otherwise appear in
    // the first comparison.
    void SetUp() override { Log().clear(); }
    Engine engine;
};

// Hands over the entries so far and empties the log, so that each comparison covers just the calls
// made since the previous one. The copy has to be taken before the clear.
std::vector<std::string> Take() {
    auto out = Log();
    Log().clear();
    return out;
}

TEST_F(SceneTest, SceneAwakensInHierarchyOrderAndFirstFrameComesBeforeFrame) {
    engine.scenes().OpenScene([](Scene& s) {
        auto& a = s.CreateObject("A");
        a.AddComponent<LifecycleLog>("a");
        a.CreateChild("B").AddComponent<LifecycleLog>("b");
        auto& c = s.CreateObject("C");
        c.AddComponent<LifecycleLog>("c");
        // Switched off while the scene is still being built, C gets no calls at all: lifecycle
        // calls start after the builder returns.
        c.SetActive(false);
    });
    // Each object is created and activated before the next one is created, parents ahead of
    // children.
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.create", "a.activate", "b.create", "b.activate"}));
    engine.Step(1.0 / 60);
    // Within a step, the first-frame calls of both components come before either frame call, so a
    // frame call may rely on what another component set up in its first frame.
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.first", "b.first", "a.frame", "b.frame"}));
    engine.Step(1.0 / 60);
    EXPECT_EQ(Take(), (std::vector<std::string>{"a.frame", "b.frame"}));
}

TEST_F(SceneTest, InactiveObjectIsCreatedOnItsFirstActivationOnly) {
    SceneObject* c = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        c = &s.CreateObject("C");
        c->AddComponent<LifecycleLog>("c");
        c->SetActive(false);
    });
    EXPECT_TRUE(Take().empty());
    c->SetActive(true);
    c->SetActive(false);
    c->SetActive(true);
    // The second activation brings no second create. Work that must happen on every showing
    // belongs in activate, not create.
    EXPECT_EQ(Take(), (std::vector<std::string>{"c.create", "c.activate", "c.deactivate", "c.activate"}));
    // Being activated twice before any step still yields a single first-frame call.
    engine.StepFrames(2);
    EXPECT_EQ(Take(), (std::vector<std::string>{"c.first", "c.frame", "c.frame"}));
}

TEST_F(SceneTest, ParentDeactivationReachesChildrenAndChildKeepsItsOwnFlag) {
    SceneObject *parent = nullptr, *child = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        parent = &s.CreateObject("P");
        child = &parent->CreateChild("C");
        child->AddComponent<LifecycleLog>("c");
    });
    Take();
    parent->SetActive(false);
    // activeSelf is the object's own flag, while activeInHierarchy also depends on its parents.
    // Since the child's flag stays set, switching the parent back on is enough to bring it back.
    EXPECT_TRUE(child->activeSelf());
    EXPECT_FALSE(child->activeInHierarchy());
    parent->SetActive(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"c.deactivate", "c.activate"}));
}

TEST_F(SceneTest, CloneOfActiveHierarchyRunsLifecycleBeforeReturningAndFirstFrameLater) {
    SceneObject* tmpl = nullptr;
    // Clone without a parent puts the copy into the active scene, so an empty one is opened first.
    engine.scenes().OpenScene([&](Scene&) {});
    tmpl = &engine.scenes().templates().CreateObject("Vine");
    tmpl->AddComponent<LifecycleLog>("root");
    tmpl->CreateChild("Leaf").AddComponent<LifecycleLog>("leaf");
    EXPECT_TRUE(Take().empty()) << "templates receive no lifecycle calls";

    SceneObject& copy = Clone(*tmpl);
    EXPECT_EQ(copy.name(), "Vine(Clone)");
    // The "(Clone)" suffix goes on the root of the copy alone; children keep their names.
    EXPECT_EQ(copy.node().child(0).sceneObject().name(), "Leaf");
    // These calls ran inside Clone. Fields the caller sets on the returned copy therefore come too
    // late for create and activate, but in time for the first frame.
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"root.create", "root.activate", "leaf.create", "leaf.activate"}));
    engine.Step(1.0 / 60);
    EXPECT_EQ(Take(), (std::vector<std::string>{"root.first", "leaf.first", "root.frame", "leaf.frame"}));
    // The step that ran the copy's frame did not reach the template's component.
    EXPECT_EQ(tmpl->GetComponent<LifecycleLog>()->frames, 0);
}

TEST_F(SceneTest, CloneRemapsReferencesInsideAndKeepsOutsideOnes) {
    engine.scenes().OpenScene([](Scene&) {});
    Scene& scene = *engine.scenes().activeScene();
    SceneObject& outside = scene.CreateObject("Outside");
    SceneObject& vine = scene.CreateObject("Vine");
    SceneObject& stem = vine.CreateChild("Stem");
    // The order of creation matters: Stem is child 0 and Leaf child 1, and the copies are looked
    // up by those positions.
    SceneObject& leaf = vine.CreateChild("Leaf");
    auto& root = vine.AddComponent<LifecycleLog>("vine");
    auto& leafLog = leaf.AddComponent<LifecycleLog>("leaf");
    root.partner = &stem;
    root.partnerNode = &stem.node();
    // One reference points inside the cloned hierarchy and one outside it, so a single list shows
    // both outcomes.
    root.friends = {Ref<LifecycleLog>(&leafLog),
                    Ref<LifecycleLog>(&outside.AddComponent<LifecycleLog>("out"))};
    leafLog.partner = &outside;

    SceneObject& copy = Clone(vine);
    auto* copyRoot = copy.GetComponent<LifecycleLog>();
    SceneObject& copyStem = copy.node().child(0).sceneObject();
    SceneObject& copyLeaf = copy.node().child(1).sceneObject();
    // A reference to something that was cloned along must lead to its counterpart, or the copy
    // would act on the original's stem.
    EXPECT_EQ(copyRoot->partner.Get(), &copyStem);
    EXPECT_EQ(copyRoot->partnerNode.Get(), &copyStem.node());
    ASSERT_EQ(copyRoot->friends.size(), 2u);
    EXPECT_EQ(copyRoot->friends[0].Get(), copyLeaf.GetComponent<LifecycleLog>());
    EXPECT_EQ(copyRoot->friends[1].Get(), outside.GetComponent<LifecycleLog>());
    // Outside was not part of the clone, so the copied leaf still refers to the same object.
    EXPECT_EQ(copyLeaf.GetComponent<LifecycleLog>()->partner.Get(), &outside);
    // The original is untouched.
    EXPECT_EQ(root.partner.Get(), &stem);
    EXPECT_EQ(root.friends[0].Get(), &leafLog);
}

TEST_F(SceneTest, CloneKeepsLocalPlacementUnderNewParentAndInactiveChildren) {
    engine.scenes().OpenScene([](Scene&) {});
    Scene& scene = *engine.scenes().activeScene();
    SceneObject& parent = scene.CreateObject("Conveyor");
    parent.node().SetLocalPosition({10, 0, 0});
    SceneObject& tmpl = engine.scenes().templates().CreateObject("Leaf");
    tmpl.node().SetLocalPosition({1, 2, 3});
    tmpl.node().SetLocalEulerAngles({0, 90, 0});
    tmpl.CreateChild("Hidden").SetActive(false);

    SceneObject& copy = Clone(tmpl, &parent.node());
    EXPECT_EQ(copy.node().parent(), &parent.node());
    // The local position is kept and the parent's is added: 10 + 1 = 11. Keeping the world
    // position instead would give 1.
    EXPECT_NEAR(copy.node().position().x, 11.0f, 1e-5f);
    EXPECT_NEAR(copy.node().localEulerAngles().y, 90.0f, 1e-3f);
    EXPECT_FALSE(copy.node().child(0).sceneObject().activeSelf());
    // The template itself is not live, but its copy is as soon as it hangs under an active parent.
    EXPECT_TRUE(copy.activeInHierarchy());
}

TEST_F(SceneTest, DestructionIsDeferredToTheEndOfTheFrameAndHandlesTestFalse) {
    SceneObject* obj = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        obj = &s.CreateObject("Doomed");
        obj->AddComponent<LifecycleLog>("d");
        obj->CreateChild("Kid").AddComponent<LifecycleLog>("k");
    });
    Ref<SceneObject> handle(obj);
    Ref<LifecycleLog> compHandle(obj->GetComponent<LifecycleLog>());
    // One step gets the first-frame calls out of the way, and the Take after it drops them from
    // the log.
    engine.Step(1.0 / 60);
    Take();
    // Destroy only marks the object here, so plain pointers to it stay usable until the next step
    // ends.
    Destroy(*obj);
    EXPECT_TRUE(handle) << "still there until the end of the frame";
    engine.Step(1.0 / 60);
    EXPECT_FALSE(handle);
    EXPECT_FALSE(compHandle);
    // Marked objects still receive that step's frame call. Then the whole hierarchy is deactivated
    // before any of it is destroyed, so a deactivate call can still reach its neighbours.
    EXPECT_EQ(Take(), (std::vector<std::string>{"d.frame", "k.frame", "d.deactivate", "k.deactivate",
                                                "d.destroy", "k.destroy"}));
    EXPECT_TRUE(engine.scenes().activeScene()->roots().empty());
}

TEST_F(SceneTest, LoadReplacesSceneAtStartOfNextFrameAndPersistentObjectsSurvive) {
    int builds = 0;
    // Register stores the builder without running it; the counter shows how often a load does.
    engine.scenes().Register(0, "Splash", [&](Scene& s) {
        ++builds;
        s.CreateObject("Splash").AddComponent<LifecycleLog>("splash");
        auto& music = s.CreateObject("Music");
        music.AddComponent<LifecycleLog>("music");
    });
    engine.scenes().Register(1, "Menu",
                             [](Scene& s) { s.CreateObject("Menu").AddComponent<LifecycleLog>("menu"); });
    engine.scenes().LoadScene(0);
    // The index is -1 until a load has taken effect, and LoadScene merely asks for one.
    EXPECT_EQ(engine.scenes().activeBuildIndex(), -1);
    engine.Step(1.0 / 60);
    EXPECT_EQ(engine.scenes().activeBuildIndex(), 0);
    // Moves Music out of the Splash scene. This has to happen before the next load, which destroys
    // what that scene still holds.
    engine.scenes().DontDestroyOnLoad(*engine.scenes().activeScene()->FindObject("Music"));
    Take();

    engine.scenes().LoadScene(1);
    EXPECT_EQ(engine.scenes().activeBuildIndex(), 0) << "the load waits for the next frame";
    engine.Step(1.0 / 60);
    EXPECT_EQ(engine.scenes().activeBuildIndex(), 1);
    const auto log = Take();
    // The old scene is torn down completely before the new one's first component is created.
    EXPECT_EQ(log[0], "splash.deactivate");
    EXPECT_EQ(log[1], "splash.destroy");
    EXPECT_EQ(log[2], "menu.create");
    // Music gets its usual frame call in the very step that swaps the scenes.
    EXPECT_EQ(std::count(log.begin(), log.end(), "music.frame"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "music.deactivate"), 0);
    EXPECT_NE(engine.scenes().FindObjectOfType<LifecycleLog>(), nullptr);
    // The two are menu and music: the search covers persistent objects as well as the active
    // scene.
    EXPECT_EQ(engine.scenes().FindObjectsOfType<LifecycleLog>().size(), 2u);
    EXPECT_EQ(builds, 1);
}

TEST_F(SceneTest, SearchesFindActiveObjectsOnlyInHierarchyOrder) {
    engine.scenes().OpenScene([](Scene& s) {
        auto& a = s.CreateObject("A");
        // AddComponent returns the component, so this switches off the object A that holds it and
        // keeps "off" out of the results.
        a.AddComponent<LifecycleLog>("off").sceneObject().SetActive(false);
        auto& b = s.CreateObject("B");
        // The child's component is attached before its parent's, so the results below show
        // hierarchy order rather than order of attachment.
        b.CreateChild("B1").AddComponent<LifecycleLog>("b1");
        b.AddComponent<LifecycleLog>("b");
        s.CreateObject("C").AddComponent<LifecycleLog>("c");
    });
    auto* first = engine.scenes().FindObjectOfType<LifecycleLog>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->tag, "b") << "a node's own components come before its children's";
    auto all = engine.scenes().FindObjectsOfType<LifecycleLog>();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1]->tag, "b1");
    EXPECT_EQ(all[2]->tag, "c");
    SceneObject* b = engine.scenes().activeScene()->FindObject("B");
    // The search starts with the object itself, so B's own component is found ahead of the one on
    // B1.
    EXPECT_EQ(b->GetComponentInChildren<LifecycleLog>()->tag, "b");
}

// Bases that sit after the Component in the object, so that a search has to find where they are.
class Labelled {
public:
    virtual ~Labelled() = default;
    std::string label;
};
class Marked {
public:
    virtual ~Marked() = default;
    int mark = 0;
};
// Component comes first, so the Labelled and Marked parts lie at other addresses than the Badge
// itself. A search that reused the component's address unchanged would return a wrong pointer.
class Badge : public Component, public Labelled, public Marked {
    MUNCH_COMPONENT(Badge)
};

TEST_F(SceneTest, SearchesFindABaseWhereverItSitsInEachObject) {
    std::vector<Badge*> badges;
    engine.scenes().OpenScene([&](Scene& s) {
        for (int i = 0; i < 3; ++i) {
            SceneObject& o = s.CreateObject("Holder");
            // A component without either base comes first, so the search has to pass over it to
            // reach the Badge.
            o.AddComponent<LifecycleLog>("log");
            badges.push_back(&o.AddComponent<Badge>());
            badges.back()->mark = i;
            badges.back()->label = "badge " + std::to_string(i);
        }
    });
    // Asked repeatedly, so that later answers come from what the first ones learnt about the class.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 3; ++i) {
            const SceneObject& o = badges[static_cast<std::size_t>(i)]->sceneObject();
            // The static_cast shifts the pointer to the Marked part, which is the address
            // GetComponent has to return.
            ASSERT_EQ(o.GetComponent<Marked>(), static_cast<Marked*>(badges[static_cast<std::size_t>(i)]));
            EXPECT_EQ(o.GetComponent<Marked>()->mark, i);
            EXPECT_EQ(o.GetComponent<Labelled>()->label, "badge " + std::to_string(i));
            EXPECT_EQ(o.GetComponent<Badge>(), badges[static_cast<std::size_t>(i)]);
            EXPECT_NE(o.GetComponent<LifecycleLog>(), nullptr);
        }
    }
    EXPECT_EQ(engine.scenes().FindObjectsOfType<Marked>().size(), 3u);
    EXPECT_EQ(engine.scenes().FindObjectOfType<Marked>(), static_cast<Marked*>(badges[0]));
}

TEST_F(SceneTest, AddComponentToLiveObjectRunsLifecycleAtOnce) {
    engine.scenes().OpenScene([](Scene&) {});
    SceneObject& o = engine.scenes().activeScene()->CreateObject("Late");
    // The object is already live and active, so create and activate run before AddComponent
    // returns, with no step needed.
    o.AddComponent<LifecycleLog>("late");
    EXPECT_EQ(Take(), (std::vector<std::string>{"late.create", "late.activate"}));
}

}  // namespace

namespace {

// Moves itself out of its scene while it is being created, as single persistent managers do.
class PersistsOnCreate : public Component {
    MUNCH_COMPONENT(PersistsOnCreate)
public:
    int activations = 0;
    int frames = 0;
    // The move happens between this object's create and activate calls. Both the move and the
    // opening of the scene could activate it, and the counter shows that just one does.
    void OnCreate() override { Engine::Get().scenes().DontDestroyOnLoad(sceneObject()); }
    void OnActivate() override { ++activations; }
    void OnFrame() override { ++frames; }
};

TEST(SceneLifecycleTest, MovingToPersistentSceneDuringCreationActivatesOnce) {
    Engine engine;
    PersistsOnCreate* p = nullptr;
    engine.scenes().OpenScene(
        [&](Scene& s) { p = &s.CreateObject("Music").AddComponent<PersistsOnCreate>(); });
    engine.Step(1.0 / 60);
    EXPECT_EQ(p->activations, 1);
    // A count of 1 also shows that objects in the persistent scene are stepped like those in the
    // active one.
    EXPECT_EQ(p->frames, 1);
    // The component was moved rather than duplicated, so the engine still counts a single live
    // one.
    EXPECT_EQ(engine.liveComponentCount(), 1u);
}

}  // namespace
