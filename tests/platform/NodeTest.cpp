/*
 * Checks the math helpers, node transforms, sibling order and random generator against values
 * worked out by hand or rebuilt from simpler calls. The node tests open a scene in a fresh Engine,
 * build a small tree and change it through local or world setters, reparenting or cloning. Where
 * matrices are kept between calls, a table of named changes runs in order on the same tree, and
 * after each change the world matrix is compared byte for byte with a newly computed product. The
 * tables are cumulative, so inserting, dropping or reordering an entry changes the starting state
 * of those after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>

#include "platform/Engine.h"
#include "platform/Math.h"
#include "platform/Scene.h"

using namespace munch;

namespace {

// The tolerance is absolute and applies to each component by itself. A NaN component fails,
// because no difference with NaN is within eps. Failures are reported at these lines, not at the
// caller's.
void ExpectVec(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(MathTest, EulerConventionAndRoundTrip) {
    // No rotation looks along +z; a quarter turn about y turns +z into +x (left-handed, y up).
    ExpectVec(EulerToQuat({0, 90, 0}) * kForward, {1, 0, 0});
    // A positive turn about x tips the view down: +z goes to -y.
    ExpectVec(EulerToQuat({90, 0, 0}) * kForward, {0, -1, 0});
    // z is applied first, then x, then y.
    const Quat q = EulerToQuat({30, 40, 50});
    // Quaternion products act from right to left on a vector, so the rightmost factor, the turn
    // about z, comes first.
    const Quat manual = glm::angleAxis(glm::radians(40.0f), kUp) *
                        glm::angleAxis(glm::radians(30.0f), kRight) *
                        glm::angleAxis(glm::radians(50.0f), kForward);
    ExpectVec(q * Vec3(1, 2, 3), manual * Vec3(1, 2, 3));
    // One rotation can be written as more than one triple of angles, so the round trip compares
    // what the rotations do to a vector with three different components, not the angles
    // themselves.
    for (const Vec3 e : {Vec3(30, 40, 50), Vec3(0, 350, 0), Vec3(80, 10, 200), Vec3(0, 0, 0)}) {
        const Vec3 back = QuatToEuler(EulerToQuat(e));
        ExpectVec(EulerToQuat(back) * Vec3(1, 2, 3), EulerToQuat(e) * Vec3(1, 2, 3));
    }
    // Here the angles themselves are compared: -90 has to come back as 270. Near 270 neighbouring
    // floats lie about 0.00003 apart, so the default eps would leave room for only about three
    // steps of rounding.
    ExpectVec(QuatToEuler(EulerToQuat({0, -90, 0})), {0, 270, 0}, 1e-3f);
}

TEST(MathTest, LookRotationIsAlwaysValid) {
    ExpectVec(LookRotation({0, 0, -5}) * kForward, {0, 0, -1});
    // These inputs give no usable direction or no unique roll: a zero vector, straight up,
    // straight down, and a NaN. The test asks only for a finite unit quaternion and leaves open
    // which one it is.
    for (const Vec3 f : {Vec3(0), Vec3(0, 1, 0), Vec3(0, -3, 0), Vec3(NAN, 0, 1)}) {
        const Quat q = LookRotation(f);
        EXPECT_TRUE(IsFinite(q));
        EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
    }
}

TEST(NodeTest, WorldPlacementFollowsParentsAndDetachKeepsIt) {
    Engine engine;
    engine.scenes().OpenScene([](Scene&) {});
    Scene& s = *engine.scenes().activeScene();
    SceneObject& parent = s.CreateObject("P");
    parent.node().SetLocalPosition({1, 0, 0});
    parent.node().SetLocalEulerAngles({0, 90, 0});
    parent.node().SetLocalScale({2, 2, 2});
    SceneObject& child = parent.CreateChild("C");
    child.node().SetLocalPosition({0, 0, 1});
    // The child's (0, 0, 1) is scaled to (0, 0, 2), turned by the parent's 90 degrees to (2, 0,
    // 0), then moved by (1, 0, 0), which gives (3, 0, 0).
    ExpectVec(child.node().position(), {3, 0, 0});
    ExpectVec(child.node().forward(), {1, 0, 0});

    // SetPosition takes a world position, so the parent's move, turn and scale have to be undone
    // to find the local one.
    child.node().SetPosition({5, 5, 5});
    ExpectVec(child.node().position(), {5, 5, 5});

    child.node().Detach();
    EXPECT_EQ(child.node().parent(), nullptr);
    ExpectVec(child.node().position(), {5, 5, 5});
    ExpectVec(child.node().forward(), {1, 0, 0});
    // The child's own scale was 1 under a parent scaled by 2. Without the parent, its local scale
    // has to become 2 for the world placement to stay the same.
    ExpectVec(child.node().localScale(), {2, 2, 2});
    // The detached child joins the scene's roots beside its former parent.
    EXPECT_EQ(s.roots().size(), 2u);
}

TEST(NodeTest, KeptWorldMatricesHaveTheBitsOfTheProduct) {
    // The kept matrices are reused across changes: a new position only rewrites the last column of the
    // local matrix. Whatever changed, the world matrix must be the product of the parent's with the
    // local one, bit for bit.
    Engine engine;
    engine.scenes().OpenScene([](Scene&) {});
    SceneObject& parent = engine.scenes().activeScene()->CreateObject("P");
    parent.node().SetLocalPosition({1, -2, 3});
    parent.node().SetLocalEulerAngles({10, 20, 30});
    parent.node().SetLocalScale({2, 0.5f, -1});
    Node& child = parent.CreateChild("C").node();
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // Each entry starts from the state the one before it left, so "moved after turning" changes
    // only the position of a node that already has a turn and a scale of 3.
    const Change changes[] = {
        {"untouched", [] {}},
        {"moved",
         [&] {
             child.SetLocalPosition({0.3f, 4, -5});
         }},
        {"turned and scaled",
         [&] {
             child.SetLocalEulerAngles({0, 45, 0});
             child.SetLocalScale({3, 3, 3});
         }},
        {"moved after turning",
         [&] {
             child.SetLocalPosition({-1, 0, 2});
         }},
        {"parent moved",
         [&] {
             parent.node().SetLocalPosition({0, 7, 0});
         }},
        {"back on the parent",
         [&] {
             child.SetLocalPosition(Vec3(0.0f));
             // Quat takes w first, so this is the identity rotation. With position 0 and scale 1
             // the local matrix is the identity too.
             child.SetLocalRotation(Quat(1.0f, 0.0f, 0.0f, 0.0f));
             child.SetLocalScale(Vec3(1.0f));
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply();
        const Mat4 expected = parent.node().WorldMatrix() * child.LocalMatrix();
        // memcmp is stricter than ==, which would treat 0 and -0 as equal. The expected product is
        // built first, from the parent's matrix and the local one, and does not read the child's
        // world matrix.
        EXPECT_EQ(std::memcmp(&child.WorldMatrix(), &expected, sizeof expected), 0);
    }
}

TEST(NodeTest, KeptWorldMatricesFollowEveryChangeUpTheChain) {
    // A node's kept world matrix must follow a move, turn, scale or reparenting of any node above it,
    // and stay the product of its parent's with its local matrix, bit for bit.
    Engine engine;
    engine.scenes().OpenScene([](Scene&) {});
    Scene& scene = *engine.scenes().activeScene();
    SceneObject& top = scene.CreateObject("Top");
    top.node().SetLocalPosition({-3, 1, 2});
    top.node().SetLocalEulerAngles({0, 30, 0});
    SceneObject& other = scene.CreateObject("Other");
    other.node().SetLocalEulerAngles({5, 0, 0});
    Node& mid = top.CreateChild("Mid").node();
    mid.SetLocalPosition({0.5f, 0, 4});
    mid.SetLocalScale({1, 2, 1});
    // Built through mid's object, so the chain is Top, Mid, Leaf and a change to Top has to pass
    // through two levels.
    Node& leaf = mid.sceneObject().CreateChild("Leaf").node();
    leaf.SetLocalPosition({0.25f, -1, 0});
    leaf.SetLocalEulerAngles({0, 0, -30});
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"untouched", [] {}},
        {"top moved",
         [&] {
             top.node().SetLocalPosition({-3, 1, 2.5f});
         }},
        {"mid moved",
         [&] {
             mid.SetLocalPosition({0.5f, 0.25f, -4});
         }},
        {"leaf moved",
         [&] {
             leaf.SetLocalPosition({0, 0, 1});
         }},
        {"top turned",
         [&] {
             top.node().SetLocalEulerAngles({0, 31, 0});
         }},
        {"mid scaled",
         [&] {
             mid.SetLocalScale({1, 3, 1});
         }},
        {"leaf turned",
         [&] {
             leaf.SetLocalEulerAngles({0, 10, -30});
         }},
        {"mid onto another parent", [&] { mid.SetParent(&other.node(), false); }},
        {"top moved after all that",
         [&] {
             // By now mid hangs under Other, so Top is no longer above the leaf. Moving it must
             // not disturb the match between the leaf and mid.
             top.node().SetLocalPosition({7, 1, 2});
         }},
    };
    // Both matrices are asked for before the first change, so that there are kept values which a
    // later change has to replace.
    mid.WorldMatrix();
    leaf.WorldMatrix();
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply();
        // The parent's matrix is fetched anew after each change, and the leaf is then held to it.
        const Mat4& midWorld = mid.WorldMatrix();
        const Mat4 expected = midWorld * leaf.LocalMatrix();
        EXPECT_EQ(std::memcmp(&leaf.WorldMatrix(), &expected, sizeof expected), 0);
    }
}

TEST(NodeTest, EveryNodeLeadsBackToItsObjectWhereverItWasMadeOrMoved) {
    // A node finds its object from its own address: that must hold for objects made in every way
    // (roots, children, clones of a template and their children) and after moves between parents,
    // the roots and scenes, and the sibling order found through it must be the object's own.
    Engine engine;
    engine.scenes().OpenScene([](Scene&) {});
    Scene& scene = *engine.scenes().activeScene();
    SceneObject& tmpl = engine.scenes().templates().CreateObject("Vine");
    tmpl.CreateChild("Stem");
    // CreateChild returns the new child, so Visual ends up under Leaf, not under Vine. Vine's
    // children are Stem at index 0 and Leaf at index 1.
    tmpl.CreateChild("Leaf").CreateChild("Visual");
    SceneObject& root = scene.CreateObject("Root");
    SceneObject& child = root.CreateChild("Child");
    SceneObject& grandchild = child.CreateChild("Grandchild");
    SceneObject& copy = Clone(tmpl, &root.node());
    SceneObject& looseCopy = Clone(tmpl);
    struct Step {
        const char* what;
        std::function<void()> apply;
    };
    // The steps add up on one tree, and the whole tree is checked after each of them. The counts
    // after the loop depend on all of them having run in this order.
    const Step steps[] = {
        {"as made", [] {}},
        {"grandchild to the roots", [&] { grandchild.node().Detach(); }},
        {"copy's leaf under the loose copy", [&] { copy.node().child(1).SetParent(&looseCopy.node()); }},
        {"child first among its siblings", [&] { child.node().SetSiblingIndex(99); }},
        {"loose copy to the persistent scene", [&] { engine.scenes().DontDestroyOnLoad(looseCopy); }},
        {"root under the loose copy", [&] { root.node().SetParent(&looseCopy.node(), false); }},
    };
    // Held in a std::function captured by reference so that the lambda can call itself for each
    // child. It walks down from one object and compares the three views of the tree at every
    // level: child nodes, child objects and parent links.
    std::function<void(SceneObject&)> check = [&](SceneObject& object) {
        SCOPED_TRACE(object.name());
        EXPECT_EQ(&object.node().sceneObject(), &object);
        // as_const picks the const overload of node(), so the way back to the object is checked
        // from a const node as well.
        const Node& node = std::as_const(object).node();
        EXPECT_EQ(&node.sceneObject(), &object);
        for (std::size_t i = 0; i < node.childCount(); ++i) {
            SceneObject& below = *node.childObjects()[i];
            EXPECT_EQ(&node.child(i).sceneObject(), &below);
            EXPECT_EQ(below.node().parent(), &object.node());
            EXPECT_EQ(below.node().siblingIndex(), static_cast<int>(i));
            check(below);
        }
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.apply();
        // The steps move objects between scenes, so the roots of all three are walked each time.
        for (Scene* s : {&scene, &engine.scenes().persistentScene(), &engine.scenes().templates()})
            for (std::size_t i = 0; i < s->roots().size(); ++i) {
                SceneObject& top = *s->roots()[i];
                EXPECT_EQ(top.node().parent(), nullptr);
                EXPECT_EQ(top.scene(), s);
                EXPECT_EQ(top.node().siblingIndex(), static_cast<int>(i));
                check(top);
            }
    }
    // Stem and Leaf from the template, the leaf taken from the other copy, and Root make four.
    EXPECT_EQ(looseCopy.node().childCount(), 4u);
    // Root was only given a new parent, yet its scene has to become the one that parent lives in.
    EXPECT_EQ(root.scene(), &engine.scenes().persistentScene());
    // Root held Child and then the copy. Index 99 moved Child behind the copy, which leaves the
    // copy at 0.
    EXPECT_EQ(&root.node().child(0).sceneObject(), &copy);
}

TEST(NodeTest, WorldMatrixFollowsEachOwnChangeOfTheNode) {
    // The node keeps no local matrix: its rotation and scale are made into one on each world
    // computation, skipped where they are the identity's bit for bit (a negative zero in the rotation
    // is not the identity). After every way of changing them, or the position alone, the world matrix
    // must be the product of the parent's with the local matrix, bit for bit.
    Engine engine;
    engine.scenes().OpenScene([](Scene&) {});
    Scene& scene = *engine.scenes().activeScene();
    // The parent's negative zeros and signs let the signs of the local matrix's zeros show in the
    // product.
    SceneObject& parent = scene.CreateObject("Parent");
    parent.node().SetLocalPosition({2, -1, -0.5f});
    parent.node().SetLocalScale({-1, -1, 1});
    SceneObject& other = scene.CreateObject("Other");
    other.node().SetLocalEulerAngles({0, 0, 90});
    Node& node = parent.CreateChild("Node").node();
    // Computes the world matrix once while the node is still on the identity, so the first change
    // already meets a kept value.
    node.WorldMatrix();
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"moved",
         [&] {
             node.SetLocalPosition({1, 2, 3});
         }},
        {"moved back to the origin", [&] { node.SetLocalPosition(Vec3(0.0f)); }},
        {"scaled",
         [&] {
             node.SetLocalScale({2, 2, 2});
         }},
        {"scaled back", [&] { node.SetLocalScale(Vec3(1.0f)); }},
        {"moved while on the identity",
         [&] {
             node.SetLocalPosition({0, 0, -4});
         }},
        {"turned by a quarter",
         [&] {
             node.SetLocalEulerAngles({0, 90, 0});
         }},
        {"back at the origin, turned", [&] { node.SetLocalPosition(Vec3(0.0f)); }},
        {"rotation with a negative zero", [&] { node.SetLocalRotation(Quat(1.0f, -0.0f, 0.0f, 0.0f)); }},
        {"no rotation", [&] { node.SetLocalRotation(Quat(1.0f, 0.0f, 0.0f, 0.0f)); }},
        {"turned in the world",
         [&] {
             node.SetRotation(EulerToQuat({10, 20, 30}));
         }},
        {"placed in the world",
         [&] {
             node.SetPosition({4, 4, 4});
         }},
        {"looking at a point",
         [&] {
             node.LookAt({0, 10, 0});
         }},
        {"onto another parent keeping the world", [&] { node.SetParent(&other.node()); }},
        {"back keeping the local placement", [&] { node.SetParent(&parent.node(), false); }},
        {"to the roots", [&] { node.Detach(); }},
        {"scaled by zero under the parent",
         [&] {
             node.SetParent(&parent.node(), false);
             // A scale of zero leaves three axis columns of zeros in the local matrix, and the
             // byte comparison still covers the signs of the zeros in the product.
             node.SetLocalScale(Vec3(0.0f));
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply();
        // A root is multiplied by the identity instead of being taken as it is. That product can
        // turn a -0 into +0, and the node's own result has to show the same bits.
        const Mat4 parentWorld = node.parent() ? node.parent()->WorldMatrix() : Mat4(1.0f);
        const Mat4 expected = parentWorld * node.LocalMatrix();
        EXPECT_EQ(std::memcmp(&node.WorldMatrix(), &expected, sizeof expected), 0);
    }
}

TEST(NodeTest, SiblingIndexReordersChildren) {
    Engine engine;
    engine.scenes().OpenScene([](Scene&) {});
    SceneObject& p = engine.scenes().activeScene()->CreateObject("P");
    SceneObject& a = p.CreateChild("A");
    SceneObject& b = p.CreateChild("B");
    SceneObject& c = p.CreateChild("C");
    // The order goes from A, B, C to C, A, B. Index 99 then lies past the end and puts A last,
    // which gives C, B, A.
    c.node().SetSiblingIndex(0);
    a.node().SetSiblingIndex(99);
    EXPECT_EQ(c.node().siblingIndex(), 0);
    EXPECT_EQ(b.node().siblingIndex(), 1);
    EXPECT_EQ(a.node().siblingIndex(), 2);
}

TEST(RandomTest, RangesAndSeeding) {
    RandomGenerator r(7), same(7);
    bool sawZero = false, sawTop = false;
    for (int i = 0; i < 2000; ++i) {
        // The integer range leaves out its upper bound: Range(0, 4) gives 0 to 3. Value() below
        // may reach 1.
        const int v = r.Range(0, 4);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 4);
        EXPECT_EQ(v, same.Range(0, 4));
        const float f = r.Value();
        // The second generator has to draw here too, or the next Range calls would compare
        // different places in the two sequences.
        same.Value();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
        sawZero |= v == 0;
        sawTop |= v == 3;
    }
    // Both ends of the range have to turn up in 2000 draws, so a generator that never reaches 0 or
    // 3 fails.
    EXPECT_TRUE(sawZero && sawTop);
    EXPECT_EQ(r.Range(0, 0), 0) << "an empty range gives its start";
    EXPECT_EQ(r.Range(5, 5), 5);
}

}  // namespace
