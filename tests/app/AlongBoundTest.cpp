// The autoplay bot's cheap bound on where a leaf is along the conveyor, against the exact world shape.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "app/AlongBound.h"
#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/Scene.h"

namespace munch {
namespace {

// Gives each test a fresh engine with an empty scene, and Exact as the reference its bounds are
// measured against.
class AlongBoundTest : public ::testing::Test {
protected:
    Engine engine;
    Scene* scene = nullptr;

    void SetUp() override {
        scene = &engine.scenes().OpenScene([](Scene&) {});
    }
    // Signed length from `from` to the volume's world centre, measured along `direction`. It is a
    // true distance only for a unit direction, so the tests pass normalised ones.
    static float Exact(const TriggerVolume& v, const Vec3& from, const Vec3& direction) {
        return glm::dot(v.ComputeWorldShape().a - from, direction);
    }
};

// Random chains shaped like a race's: a conveyor placed anywhere, a vine under it that only moves or
// also turns, a leaf root on a spawn point, the leaf on it (on the point or off it), a sphere volume.
// Wherever the leaf ends up, the bound must hold it, seen from the conveyor or through the vine.
TEST_F(AlongBoundTest, HoldsTheExactCentreForAnyPlacementBelowTheFrame) {
    // The fixed seed repeats the same chains on each run of a build, so the traced i leads back to
    // a failing one. Adding or removing a draw changes the chains that come after it.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto vec = [&](float size) { return Vec3(unit(rng), unit(rng), unit(rng)) * size; };
    auto turn = [&] { return glm::normalize(Quat(unit(rng), unit(rng), unit(rng), unit(rng))); };
    // With a spread of 0.5 each axis lands between 0.5 and 1.5, so no scale here is zero or
    // mirrored.
    auto scale = [&](float spread) { return Vec3(1.0f) + vec(spread); };

    for (int i = 0; i < 400; ++i) {
        SCOPED_TRACE(i);
        // Periods of 3, 5 and 2 share no factor, so each combination of the three flags turns up
        // within 30 rounds. Round 9, for example, turns the vine, leaves it unscaled and keeps the
        // leaf on its spot.
        const bool vineTurns = i % 3 == 0;
        const bool vineScaled = i % 5 < 3;
        const bool onSpot = i % 2 == 1;
        SceneObject& conveyor = scene->CreateObject("Conveyor");
        conveyor.node().SetLocalPosition(vec(50.0f));
        conveyor.node().SetLocalRotation(turn());
        conveyor.node().SetLocalScale(scale(0.5f));
        SceneObject& vine = conveyor.CreateChild("Vine");
        vine.node().SetLocalPosition(vec(60.0f));
        if (vineTurns) vine.node().SetLocalRotation(turn());
        if (vineScaled) vine.node().SetLocalScale(scale(0.5f));
        SceneObject& root = vine.CreateChild("LeafRoot");
        root.node().SetLocalPosition(vec(3.0f));
        root.node().SetLocalEulerAngles(vec(180.0f));
        // Multiples of 4 are even, so a scaled root is met only together with a leaf off its spot.
        if (i % 4 == 0) root.node().SetLocalScale(scale(0.5f));
        SceneObject& leafObject = root.CreateChild("Leaf");
        if (!onSpot) {
            leafObject.node().SetLocalPosition(vec(0.5f));
            leafObject.node().SetLocalRotation(turn());
            leafObject.node().SetLocalScale(scale(0.5f));
        }
        auto& volume = leafObject.AddComponent<TriggerVolume>();
        // The radius does not enter the comparison, since Exact looks at the centre alone; the
        // centre's offset does, and the leaf's own turn and scale act on it.
        volume.SetSphere(onSpot ? Vec3(0.0f) : vec(0.3f), 0.2f);

        const Vec3 mouth = vec(40.0f);
        const Vec3 travel = glm::normalize(vec(1.0f));
        const AlongFrame fromConveyor = FrameAlong(conveyor.node(), mouth, travel);
        const float exact = Exact(volume, mouth, travel);
        // One leaf is bounded from two starting points, the conveyor's frame and that frame
        // carried through the vine, and both intervals must contain the same exact value.
        for (const AlongFrame& f : {fromConveyor, FrameThrough(fromConveyor, vine.node())}) {
            AlongBound b;
            ASSERT_TRUE(BoundAlong(volume, f, b));
            // The bound is an interval around along: with along 12, spread 0.5 and slack 0.01, an
            // exact value from 11.49 to 12.51 passes.
            EXPECT_LE(std::fabs(exact - b.along), b.spread + b.slack);
            // A leaf on its spawn point under a vine that only moves is a point to the bound.
            if (onSpot && !vineTurns) {
                // Expected under a scaled vine as well, as in round 1. Slack is left out of this
                // check and may be above zero.
                EXPECT_EQ(b.spread, 0.0f);
            }
        }
        Destroy(conveyor);
        // Flushed every round so that the 400 chains do not pile up in the scene.
        engine.scenes().FlushDestroyed();
    }
}

// Hand-made chains where the leaf's offset from its root is turned onto the conveyor's direction and
// then scaled up or down above it: the bound has to grow and shrink with every scale on the way.
TEST_F(AlongBoundTest, FollowsTheScalesAboveAnOffsetLeaf) {
    // One set of scales for a chain whose positions and turns stay fixed. throughVine chooses
    // whether the bound starts from the conveyor's frame or from the one carried through the vine.
    struct Case {
        const char* name;
        Vec3 vineScale;
        Vec3 rootScale;
        Vec3 leafScale;
        bool throughVine;
    };
    const Case cases[] = {
        {"nothing scaled", Vec3(1.0f), Vec3(1.0f), Vec3(1.0f), false},
        {"the vine scaled up, seen from the conveyor", Vec3(10.0f), Vec3(1.0f), Vec3(1.0f), false},
        {"the vine scaled up, seen through it", Vec3(10.0f), Vec3(1.0f), Vec3(1.0f), true},
        {"the vine stretched along the conveyor only", {1.0f, 1.0f, 12.0f}, Vec3(1.0f), Vec3(1.0f), true},
        {"the root scaled up", Vec3(1.0f), Vec3(6.0f), Vec3(1.0f), true},
        {"the leaf scaled up around an offset centre", Vec3(1.0f), Vec3(1.0f), Vec3(9.0f), true},
        {"everything scaled down", Vec3(0.2f), Vec3(0.3f), Vec3(0.5f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject& conveyor = scene->CreateObject("Conveyor");
        SceneObject& vine = conveyor.CreateChild("Vine");
        vine.node().SetLocalPosition({0.0f, 0.0f, -5.0f});
        vine.node().SetLocalScale(c.vineScale);
        SceneObject& root = vine.CreateChild("LeafRoot");
        root.node().SetLocalPosition({0.3f, 0.0f, 1.0f});
        root.node().SetLocalEulerAngles({0.0f, 90.0f, 0.0f});  // turns its x onto the conveyor's -z
        root.node().SetLocalScale(c.rootScale);
        SceneObject& leafObject = root.CreateChild("Leaf");
        leafObject.node().SetLocalPosition({1.0f, 0.0f, 0.0f});
        // Tilts the leaf's centre offset, so that 0.5 * cos 30° = 0.433 of it remains along the
        // root's x and the rest points sideways to the conveyor.
        leafObject.node().SetLocalEulerAngles({0.0f, 0.0f, 30.0f});
        leafObject.node().SetLocalScale(c.leafScale);
        auto& volume = leafObject.AddComponent<TriggerVolume>();
        volume.SetSphere({0.5f, 0.0f, 0.0f}, 0.2f);

        const Vec3 travel{0.0f, 0.0f, 1.0f};
        AlongFrame f = FrameAlong(conveyor.node(), Vec3(0.0f), travel);
        if (c.throughVine) f = FrameThrough(f, vine.node());
        AlongBound b;
        ASSERT_TRUE(BoundAlong(volume, f, b));
        // Unscaled, the centre lies at -5 + 1 - (1 + 0.433) = -5.433 along travel. A vine scale of
        // 10 multiplies all but the -5, giving -5 + 10 * (1 - 1.433) = -9.33.
        const float exact = Exact(volume, Vec3(0.0f), travel);
        EXPECT_LE(std::fabs(exact - b.along), b.spread + b.slack);
        Destroy(conveyor);
        engine.scenes().FlushDestroyed();
    }
}

// Each case starts from a chain that does get a bound, spoils one thing and expects a refusal, so
// the refusal can be put down to that one change.
TEST_F(AlongBoundTest, GivesNoBoundWhereItCannotVouchForOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        // Runs after the frame was taken, so it alters what lies between the frame's node and the
        // volume, not the frame itself.
        std::function<void(SceneObject& leafRoot, TriggerVolume& volume)> change;
    };
    const Case cases[] = {
        {"a capsule", [](SceneObject&, TriggerVolume& v) { v.SetCapsule(Vec3(0.0f), 0.2f, 1.0f, 1); }},
        {"a scale that is not a number",
         [&](SceneObject& r, TriggerVolume&) {
             r.node().SetLocalScale({1.0f, nan, 1.0f});
         }},
        {"an infinite scale",
         [&](SceneObject& r, TriggerVolume&) {
             r.node().SetLocalScale({inf, 1.0f, 1.0f});
         }},
        {"a rotation that is not a number",
         [&](SceneObject& r, TriggerVolume&) {
             r.node().SetLocalEulerAngles({nan, 0.0f, 0.0f});
         }},
        {"a position that is not a number",
         [&](SceneObject& r, TriggerVolume&) {
             r.node().SetLocalPosition({0.0f, 0.0f, nan});
         }},
        {"a volume that is not below the frame's node",
         [](SceneObject& r, TriggerVolume&) { r.node().SetParent(nullptr); }},
        {"a volume too far below it",
         [](SceneObject& r, TriggerVolume& v) {
             // Puts four nodes between LeafRoot and the leaf, which moves the leaf from three
             // levels below the conveyor to seven.
             Node* at = &r.node();
             for (int i = 0; i < 4; ++i) at = &at->sceneObject().CreateChild("Step").node();
             v.sceneObject().node().SetParent(at, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject& conveyor = scene->CreateObject("Conveyor");
        SceneObject& root = conveyor.CreateChild("Vine").CreateChild("LeafRoot");
        root.node().SetLocalPosition({0.4f, 0.5f, 2.0f});
        auto& volume = root.CreateChild("Leaf").AddComponent<TriggerVolume>();
        volume.SetSphere(Vec3(0.0f), 0.2f);
        const AlongFrame f = FrameAlong(conveyor.node(), Vec3(0.0f), Vec3(0.0f, 0.0f, 1.0f));
        AlongBound b;
        ASSERT_TRUE(BoundAlong(volume, f, b));
        // Nothing in this chain is turned or scaled and travel is +z, so along is simply the
        // root's z of 2.
        EXPECT_NEAR(b.along, 2.0f, 1e-6f);
        c.change(root, volume);
        EXPECT_FALSE(BoundAlong(volume, f, b));
        Destroy(conveyor);
        // A case may have detached LeafRoot, which then is its own top and has to be destroyed
        // separately; otherwise the top is the conveyor again. The flush comes after this because
        // root is still used here.
        Destroy(root.node().root().sceneObject());
        engine.scenes().FlushDestroyed();
    }
}

}  // namespace
}  // namespace munch
