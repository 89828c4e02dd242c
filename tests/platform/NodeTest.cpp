#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/Engine.h"
#include "platform/Math.h"
#include "platform/Scene.h"

using namespace munch;

namespace {

void ExpectVec(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(MathTest, EulerConventionAndRoundTrip) {
    // No rotation looks along +z; a quarter turn about y turns +z into +x (left-handed, y up).
    ExpectVec(EulerToQuat({0, 90, 0}) * kForward, {1, 0, 0});
    ExpectVec(EulerToQuat({90, 0, 0}) * kForward, {0, -1, 0});
    // z is applied first, then x, then y.
    const Quat q = EulerToQuat({30, 40, 50});
    const Quat manual = glm::angleAxis(glm::radians(40.0f), kUp) * glm::angleAxis(glm::radians(30.0f), kRight) *
                        glm::angleAxis(glm::radians(50.0f), kForward);
    ExpectVec(q * Vec3(1, 2, 3), manual * Vec3(1, 2, 3));
    for (const Vec3 e : {Vec3(30, 40, 50), Vec3(0, 350, 0), Vec3(80, 10, 200), Vec3(0, 0, 0)}) {
        const Vec3 back = QuatToEuler(EulerToQuat(e));
        ExpectVec(EulerToQuat(back) * Vec3(1, 2, 3), EulerToQuat(e) * Vec3(1, 2, 3));
    }
    ExpectVec(QuatToEuler(EulerToQuat({0, -90, 0})), {0, 270, 0}, 1e-3f);
}

TEST(MathTest, LookRotationIsAlwaysValid) {
    ExpectVec(LookRotation({0, 0, -5}) * kForward, {0, 0, -1});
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
    ExpectVec(child.node().position(), {3, 0, 0});
    ExpectVec(child.node().forward(), {1, 0, 0});

    child.node().SetPosition({5, 5, 5});
    ExpectVec(child.node().position(), {5, 5, 5});

    child.node().Detach();
    EXPECT_EQ(child.node().parent(), nullptr);
    ExpectVec(child.node().position(), {5, 5, 5});
    ExpectVec(child.node().forward(), {1, 0, 0});
    ExpectVec(child.node().localScale(), {2, 2, 2});
    EXPECT_EQ(s.roots().size(), 2u);
}

TEST(NodeTest, KeptWorldMatricesHaveTheBitsOfTheProduct) {
    // The kept matrices are reused across changes: a new position only rewrites the last column of the
    // local matrix, and a node on an exactly identity local placement says so. Whatever changed, the
    // world matrix must be the product of the parent's with the local one, bit for bit.
    Engine engine;
    engine.scenes().OpenScene([](Scene&) {});
    SceneObject& parent = engine.scenes().activeScene()->CreateObject("P");
    parent.node().SetLocalPosition({1, -2, 3});
    parent.node().SetLocalEulerAngles({10, 20, 30});
    parent.node().SetLocalScale({2, 0.5f, -1});
    Node& child = parent.CreateChild("C").node();
    EXPECT_FALSE(child.HasIdentityLocal()) << "not known before the first query";
    struct Change {
        const char* what;
        std::function<void()> apply;
        bool identityLocal;
    };
    const Change changes[] = {
        {"untouched", [] {}, true},
        {"moved",
         [&] {
             child.SetLocalPosition({0.3f, 4, -5});
         },
         false},
        {"turned and scaled",
         [&] {
             child.SetLocalEulerAngles({0, 45, 0});
             child.SetLocalScale({3, 3, 3});
         },
         false},
        {"moved after turning",
         [&] {
             child.SetLocalPosition({-1, 0, 2});
         },
         false},
        {"parent moved",
         [&] {
             parent.node().SetLocalPosition({0, 7, 0});
         },
         false},
        {"back on the parent",
         [&] {
             child.SetLocalPosition(Vec3(0.0f));
             child.SetLocalRotation(Quat(1.0f, 0.0f, 0.0f, 0.0f));
             child.SetLocalScale(Vec3(1.0f));
         },
         true},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply();
        const Mat4 expected = parent.node().WorldMatrix() * child.LocalMatrix();
        EXPECT_EQ(std::memcmp(&child.WorldMatrix(), &expected, sizeof expected), 0);
        EXPECT_EQ(child.HasIdentityLocal(), c.identityLocal);
    }
}

TEST(NodeTest, VersionsFollowRotationAndScaleAndPlacementFromTheParentHasTheKeptBits) {
    // A loop that keeps what it derived from a node's rotation and scale relies on the two versions:
    // a move by position must leave them, anything that turns, scales or reparents must renew them.
    // The placement computed from the parent without keeping it must be the kept one, bit for bit.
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
    Node& leaf = mid.sceneObject().CreateChild("Leaf").node();
    leaf.SetLocalPosition({0.25f, -1, 0});
    leaf.SetLocalEulerAngles({0, 0, -30});
    struct Change {
        const char* what;
        std::function<void()> apply;
        bool linearRenewed;  // mid's linear version
        bool localRenewed;   // leaf's local version
    };
    const Change changes[] = {
        {"untouched", [] {}, false, false},
        {"top moved", [&] { top.node().SetLocalPosition({-3, 1, 2.5f}); }, false, false},
        {"mid moved", [&] { mid.SetLocalPosition({0.5f, 0.25f, -4}); }, false, false},
        {"leaf moved", [&] { leaf.SetLocalPosition({0, 0, 1}); }, false, false},
        {"top turned", [&] { top.node().SetLocalEulerAngles({0, 31, 0}); }, true, false},
        {"mid scaled", [&] { mid.SetLocalScale({1, 3, 1}); }, true, false},
        {"leaf turned", [&] { leaf.SetLocalEulerAngles({0, 10, -30}); }, false, true},
        {"mid onto another parent", [&] { mid.SetParent(&other.node(), false); }, true, false},
        {"top moved after all that", [&] { top.node().SetLocalPosition({7, 1, 2}); }, false, false},
    };
    mid.WorldMatrix();
    leaf.WorldMatrix();
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const uint64_t linearBefore = mid.linearVersion();
        const uint64_t localBefore = leaf.localVersion();
        c.apply();
        const Mat4& midWorld = mid.WorldMatrix();
        Mat4 fromParent;
        leaf.WorldMatrixFromParent(fromParent);
        const Vec4 column = leaf.WorldTranslationFromParent();
        const Mat4 expected = midWorld * leaf.LocalMatrix();
        EXPECT_EQ(std::memcmp(&leaf.WorldMatrix(), &expected, sizeof expected), 0);
        EXPECT_EQ(std::memcmp(&fromParent, &expected, sizeof expected), 0);
        EXPECT_EQ(std::memcmp(&column, &expected[3], sizeof column), 0);
        EXPECT_NE(mid.linearVersion(), 0u);
        EXPECT_NE(leaf.localVersion(), 0u);
        EXPECT_EQ(mid.linearVersion() != linearBefore, c.linearRenewed);
        EXPECT_EQ(leaf.localVersion() != localBefore, c.localRenewed);
    }
}

TEST(NodeTest, SiblingIndexReordersChildren) {
    Engine engine;
    engine.scenes().OpenScene([](Scene&) {});
    SceneObject& p = engine.scenes().activeScene()->CreateObject("P");
    SceneObject& a = p.CreateChild("A");
    SceneObject& b = p.CreateChild("B");
    SceneObject& c = p.CreateChild("C");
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
        const int v = r.Range(0, 4);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 4);
        EXPECT_EQ(v, same.Range(0, 4));
        const float f = r.Value();
        same.Value();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
        sawZero |= v == 0;
        sawTop |= v == 3;
    }
    EXPECT_TRUE(sawZero && sawTop);
    EXPECT_EQ(r.Range(0, 0), 0) << "an empty range gives its start";
    EXPECT_EQ(r.Range(5, 5), 5);
}

}  // namespace
