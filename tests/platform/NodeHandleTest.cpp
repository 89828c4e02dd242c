// Handles to nodes: a node lives exactly as long as its scene object, and its handles say so at every
// moment of the object's destruction and after a clone.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/Tween.h"

using namespace munch;

namespace {

// Sets its handles in its own copy constructor, every way a component might: by assignment, by a
// move from a temporary, and by building a list that grows (and so moves its handles) as it goes.
class HandSetCopy : public Component {
    MUNCH_COMPONENT(HandSetCopy)
public:
    Ref<Node> assigned;
    Ref<Node> movedIn;
    std::vector<Ref<Node>> grown;
    Ref<Node> toOutside;

    HandSetCopy() = default;
    HandSetCopy(const HandSetCopy& other) : Component(other) {
        assigned = other.assigned;
        Ref<Node> temporary = other.movedIn;
        movedIn = std::move(temporary);
        for (const Ref<Node>& ref : other.grown) grown.push_back(ref);
        toOutside = other.toOutside;
    }
};

// What every watched handle reports at one moment, in the order they were added.
using Reports = std::vector<bool>;

struct Watch {
    std::string name;
    std::function<bool()> alive;
};

// Looks at its handles when it is told it dies, and again in its destructor.
class HandleWatcher : public Component {
    MUNCH_COMPONENT(HandleWatcher)
public:
    std::vector<Watch> watches;
    Reports* atDestroy = nullptr;
    Reports* inDestructor = nullptr;

    ~HandleWatcher() override {
        if (inDestructor) *inDestructor = Look();
    }
    void OnDestroy() override {
        if (atDestroy) *atDestroy = Look();
    }
    Reports Look() const {
        Reports r;
        for (const Watch& w : watches) r.push_back(w.alive());
        return r;
    }
};

template <class T>
Watch WatchOf(std::string name, T* target) {
    return {std::move(name),
            [h = Ref<T>(target), target] { return static_cast<bool>(h) && h.Get() == target; }};
}

// Node handles kept by a component, where a clone copies them.
class NodeList : public Component {
    MUNCH_COMPONENT(NodeList)
public:
    std::vector<Ref<Node>> refs;
};

class NodeHandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.scenes().OpenScene([](Scene&) {});
    }
    Scene& scene() { return *engine.scenes().activeScene(); }
    Engine engine;
};

// A parent with a child, each with a watcher; the parent is destroyed. Children go first, so the
// child's watcher still sees the whole family, and the parent's sees its child gone but itself whole.
TEST_F(NodeHandleTest, NodeHandlesFollowTheirObjectThroughItsDestruction) {
    SceneObject& parent = scene().CreateObject("Parent");
    SceneObject& child = parent.CreateChild("Child");
    auto& parentWatcher = parent.AddComponent<HandleWatcher>();
    auto& childWatcher = child.AddComponent<HandleWatcher>();
    const std::vector<Watch> family = {
        WatchOf("parent node", &parent.node()),
        WatchOf("parent object", &parent),
        WatchOf("child node", &child.node()),
        WatchOf("child object", &child),
    };
    struct Case {
        const char* watcher;
        Reports atDestroy;
        Reports inDestructor;
    };
    const Case cases[] = {
        {"parent's", {true, true, true, true}, {true, true, false, false}},
        {"child's", {true, true, true, true}, {true, true, true, true}},
    };
    Reports seen[2][2];
    parentWatcher.watches = childWatcher.watches = family;
    parentWatcher.atDestroy = &seen[0][0];
    parentWatcher.inDestructor = &seen[0][1];
    childWatcher.atDestroy = &seen[1][0];
    childWatcher.inDestructor = &seen[1][1];
    engine.Step(1.0 / 60);

    Destroy(parent);
    for (const Watch& w : family) EXPECT_TRUE(w.alive()) << w.name << " before the end of the frame";
    engine.Step(1.0 / 60);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].watcher);
        EXPECT_EQ(seen[i][0], cases[i].atDestroy);
        EXPECT_EQ(seen[i][1], cases[i].inDestructor);
    }
    for (const Watch& w : family) EXPECT_FALSE(w.alive()) << w.name << " after destruction";
}

// A child destroyed on its own takes its node's handles with it and leaves its parent's alone, and a
// tween on its node stops; a new object in the same memory is not mistaken for the old one.
TEST_F(NodeHandleTest, AChildsNodeHandleDiesWithTheChildAlone) {
    SceneObject& parent = scene().CreateObject("Parent");
    SceneObject& child = parent.CreateChild("Child");
    const Ref<Node> parentNode(&parent.node()), childNode(&child.node());
    const Ref<Object> childNodeAsObject(static_cast<Object*>(&child.node()));
    Tweens::LocalMove(child.node(), {1, 0, 0}, 1.0f);
    ASSERT_EQ(engine.tweens().activeCount(), 1u);

    Destroy(child);
    engine.Step(1.0 / 60);
    EXPECT_TRUE(parentNode);
    EXPECT_EQ(parentNode.Get(), &parent.node());
    EXPECT_FALSE(childNode);
    EXPECT_EQ(childNode.Get(), nullptr);
    EXPECT_FALSE(childNodeAsObject);
    engine.Step(1.0 / 60);
    EXPECT_EQ(engine.tweens().activeCount(), 0u);

    SceneObject& next = parent.CreateChild("Next");
    const Ref<Node> nextNode(&next.node());
    EXPECT_FALSE(childNode) << "a handle to a dead node never comes back";
    EXPECT_TRUE(nextNode);
}

// Node handles held inside a template point, in each copy, at the copy's own nodes (its root, a child,
// a grandchild), and outside ones stay put. Each copy's handles live as long as that copy, whatever
// happens to the original or to another copy.
TEST_F(NodeHandleTest, ACopysInsideNodeHandlesPointAtItsOwnNodes) {
    SceneObject& outside = scene().CreateObject("Outside");
    SceneObject& tmpl = engine.scenes().templates().CreateObject("Vine");
    SceneObject& stem = tmpl.CreateChild("Stem");
    SceneObject& bud = stem.CreateChild("Bud");
    struct Case {
        const char* name;
        Node* target;
        // The copy's counterpart, from the copy's root; nullptr for a handle that must stay put.
        std::function<Node*(SceneObject&)> counterpart;
    };
    const std::vector<Case> cases = {
        {"root", &tmpl.node(), [](SceneObject& c) { return &c.node(); }},
        {"child", &stem.node(), [](SceneObject& c) { return &c.node().child(0); }},
        {"grandchild", &bud.node(), [](SceneObject& c) { return &c.node().child(0).child(0); }},
        {"outside", &outside.node(), nullptr},
    };
    auto& nodes = stem.AddComponent<NodeList>();
    for (const Case& c : cases) nodes.refs.emplace_back(c.target);

    SceneObject& first = Clone(tmpl);
    SceneObject& second = Clone(tmpl);
    auto refsOf = [](SceneObject& copy) -> const std::vector<Ref<Node>>& {
        return copy.node().child(0).sceneObject().GetComponent<NodeList>()->refs;
    };
    for (SceneObject* copy : {&first, &second}) {
        ASSERT_EQ(refsOf(*copy).size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            Node* expected = cases[i].counterpart ? cases[i].counterpart(*copy) : cases[i].target;
            EXPECT_EQ(refsOf(*copy)[i].Get(), expected);
        }
    }
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(nodes.refs[i].Get(), cases[i].target);

    // The first copy dies: only its own handles to its own nodes go.
    const std::vector<Ref<Node>> secondRefs = refsOf(second);
    const std::vector<Ref<Node>> firstRefs = refsOf(first);
    Destroy(first);
    engine.Step(1.0 / 60);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(static_cast<bool>(firstRefs[i]), cases[i].counterpart == nullptr);
        EXPECT_TRUE(secondRefs[i]);
        EXPECT_TRUE(nodes.refs[i]);
    }
    // So does the template: the second copy's inside handles stay.
    Destroy(tmpl);
    engine.Step(1.0 / 60);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(secondRefs[i]);
        EXPECT_EQ(secondRefs[i].Get(), cases[i].counterpart ? cases[i].counterpart(second) : &outside.node());
    }
}

// A copy constructor that sets the handles itself gets them remapped like copied ones: each points at
// the copy's own node, never back into the template, and a handle to outside stays where it was.
TEST_F(NodeHandleTest, HandlesSetInACopyConstructorPointIntoTheCopy) {
    SceneObject& outside = scene().CreateObject("Outside");
    SceneObject& tmpl = engine.scenes().templates().CreateObject("Vine");
    SceneObject& stem = tmpl.CreateChild("Stem");
    SceneObject& bud = stem.CreateChild("Bud");
    auto& hands = tmpl.AddComponent<HandSetCopy>();
    hands.assigned = &stem.node();
    hands.movedIn = &bud.node();
    for (int i = 0; i < 9; ++i) hands.grown.emplace_back(i % 2 ? &stem.node() : &bud.node());
    hands.toOutside = &outside.node();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        SceneObject& copy = Clone(tmpl);
        const auto* copied = copy.GetComponent<HandSetCopy>();
        Node& copyStem = copy.node().child(0);
        Node& copyBud = copyStem.child(0);
        EXPECT_EQ(copied->assigned.Get(), &copyStem);
        EXPECT_EQ(copied->movedIn.Get(), &copyBud);
        ASSERT_EQ(copied->grown.size(), 9u);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(copied->grown[i].Get(), i % 2 ? &copyStem : &copyBud) << i;
        EXPECT_EQ(copied->toOutside.Get(), &outside.node());
    }
    EXPECT_EQ(hands.assigned.Get(), &stem.node()) << "the template keeps its own";
    EXPECT_EQ(hands.movedIn.Get(), &bud.node());
}

}  // namespace
