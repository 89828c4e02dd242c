/*
 * Checks the physics world through a real engine and scene: trigger entries, swept motion, shapes
 * under scaled nodes, layers, registration and rigid bodies. Tests place volumes, advance by fixed
 * physics steps, and compare what the volumes' log components wrote into one shared list of
 * "receiver<other" strings. Entries appear during a step, so a change to a node, mask or shape is
 * followed by a step before the log is read. Tables of cases open a fresh scene per case, which
 * also empties the log, so counts start from zero. The last test drives the physics world directly
 * to measure its work and allocations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/AllocationCounter.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/Scene.h"
#include "platform/Sequence.h"

using namespace munch;

namespace {

// Bit 3, usable both as a layer and, inverted, as a mask: ~kFoodLayer accepts the other layers and
// refuses this one, which keeps leaves from meeting leaves.
constexpr uint32_t kFoodLayer = 1u << 3;

// Writes "receiver<other" for every entry it gets, and may react to it the way game code would.
class EntryLog : public Component {
    MUNCH_COMPONENT(EntryLog)
public:
    // The list is borrowed and must outlive the component; with a null list nothing is written but
    // react still runs. A clone writes to the same list as its original.
    explicit EntryLog(std::vector<std::string>* out = nullptr, std::string t = "")
        : log(out), tag(std::move(t)) {}
    std::vector<std::string>* log;
    // Tells apart several logs on one object, which would otherwise write the same name. It
    // replaces the receiver's name only; the other side is written by its object's name.
    std::string tag;
    std::function<void(TriggerVolume&)> react;

    void OnTriggerEntry(TriggerVolume& other) override {
        if (log)
            log->push_back((tag.empty() ? sceneObject().name() : tag) + "<" + other.sceneObject().name());
        // Runs after the entry is written, so a reaction that switches the other volume off still
        // leaves its own entry in the log.
        if (react) react(other);
    }
};

// The winner's booster: a push at once, then one after every physics step.
class Booster : public Component {
    MUNCH_COMPONENT(Booster)
public:
    Vec3 force{0.0f};
    // The body must be made dynamic before the sequence starts: the first push comes at once, and
    // a kinematic body drops any force it is given.
    void Launch() {
        GetComponent<RigidBody>()->SetKinematic(false);
        StartSequence(Push());
    }

private:
    // Has no end of its own and runs until the component's sequences are stopped. A force lasts
    // one step, so it is given anew after each physics step to keep the body accelerating.
    Sequence Push() {
        for (;;) {
            GetComponent<RigidBody>()->AddForce(force);
            co_await WaitForPhysicsStep();
        }
    }
};

// Axis 0, 1 or 2 lays a capsule along x, y or z. Height is measured from tip to tip with the caps
// included: radius 0.25 and height 2 reach 1.0 from the centre, not 1.25. Spheres ignore height
// and axis.
struct ShapeDesc {
    TriggerVolume::Shape shape = TriggerVolume::Shape::Sphere;
    float radius = 0.1f;
    float height = 2.0f;
    int axis = 1;
    Vec3 center{0.0f};
};
ShapeDesc SphereOf(float r) {
    return {TriggerVolume::Shape::Sphere, r, 0.0f, 1, Vec3(0.0f)};
}
ShapeDesc CapsuleOf(float r, float h, int axis, Vec3 c = Vec3(0.0f)) {
    return {TriggerVolume::Shape::Capsule, r, h, axis, c};
}

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override { NewScene(); }

    // Also called between the cases of a table. The scene pointer has to be fetched again after
    // opening, and references to objects of the previous scene must not be used any more.
    void NewScene() {
        engine.scenes().OpenScene([](Scene&) {});
        scene = engine.scenes().activeScene();
        log.clear();
    }
    // One frame of exactly one physics step.
    void Frame(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine.Step(engine.config().fixedDeltaTime);
    }
    // The node is placed before the volume is added, so the volume never exists anywhere but at
    // its starting place. The position is in world space even when a parent is given. The log
    // component comes last and is tagged with the object's name unless a test sets a tag.
    SceneObject& Volume(const std::string& name, const Vec3& at, const ShapeDesc& d = SphereOf(0.5f),
                        Node* parent = nullptr) {
        SceneObject& o = scene->CreateObject(name, parent);
        o.node().SetPosition(at);
        auto& v = o.AddComponent<TriggerVolume>();
        if (d.shape == TriggerVolume::Shape::Capsule) {
            v.SetCapsule(d.center, d.radius, d.height, d.axis);
        } else {
            v.SetSphere(d.center, d.radius);
        }
        o.AddComponent<EntryLog>(&log);
        return o;
    }
    // Dereferences the lookup unchecked, so the object must have a volume.
    static TriggerVolume& Vol(SceneObject& o) { return *o.GetComponent<TriggerVolume>(); }
    int Count(const std::string& entry) const {
        return static_cast<int>(std::count(log.begin(), log.end(), entry));
    }

    // Declared before the engine, so it is destroyed after it: the log components in the engine's
    // scenes hold its address.
    std::vector<std::string> log;
    Engine engine;
    Scene* scene = nullptr;
};

TEST_F(PhysicsTest, EntryComesOnceWhileInsideAndAgainAfterLeavingAndComingBack) {
    Volume("Still", {0, 0, 0});
    SceneObject& mover = Volume("Mover", {-3, 0, 0});
    struct Step {
        float x;
        int entries;
    };
    // Both radii are 0.5, so the spheres overlap while their centres are less than 1 apart. Going
    // to -0.8 enters, 0 and 0.8 stay inside, 3 leaves without an entry, and 0.3 enters a second
    // time.
    const Step path[] = {{-3.0f, 0}, {-0.8f, 1}, {0.0f, 1}, {0.8f, 1}, {3.0f, 1}, {0.3f, 2}, {0.3f, 2}};
    for (const Step& s : path) {
        mover.node().SetPosition({s.x, 0, 0});
        Frame();
        EXPECT_EQ(Count("Mover<Still"), s.entries) << "at x " << s.x;
        EXPECT_EQ(Count("Still<Mover"), s.entries) << "at x " << s.x;
    }
}

TEST_F(PhysicsTest, SweptMotionFindsWhatItPassesThroughAndNothingElse) {
    // The ways a mover can come to its end position. Plain movement is swept between two steps; a
    // declared jump, switching on at the new place and spawning there are not.
    enum class How { Move, DeclaredJump, EnabledThere, Spawned };
    struct Case {
        const char* name;
        ShapeDesc target;
        Vec3 targetAt;
        ShapeDesc mover;
        Vec3 from, to;
        How how;
        bool entry;
    };
    // Two of these touch within 0.2. The near miss passes 0.15 off in both y and z, inside 0.2 on
    // each axis, yet its true distance is about 0.21, so a test of bounds alone would report it.
    const ShapeDesc small = SphereOf(0.1f);
    const ShapeDesc post = CapsuleOf(0.1f, 2, 1);                        // upright
    const ShapeDesc thin = CapsuleOf(0.05f, 2, 1);                       // upright
    const ShapeDesc rail = CapsuleOf(0.05f, 2, 2);                       // along z
    const ShapeDesc beam = CapsuleOf(0.05f, 2, 0);                       // along x
    // Half its length is 1.5, so with its centre at z 1.2 it spans -0.3 to 2.7 and crosses the
    // target at z 0, far from its own middle.
    const ShapeDesc lance = CapsuleOf(0.05f, 3, 2);                      // along z
    // The beam passes at y 0 with radius 0.05, so its top is at 0.05. That reaches this post's tip
    // at 0.02 but stays well below the next one's at 0.2.
    const ShapeDesc lowPost = CapsuleOf(0.05f, 1.4f, 1, {0, 0.72f, 0});  // lowest point at y 0.02
    const ShapeDesc highPost = CapsuleOf(0.05f, 1.4f, 1, {0, 0.9f, 0});  // lowest point at y 0.2
    const Vec3 o(0.0f);
    const How move = How::Move;
    // clang-format off
    const Case cases[] = {
        {"sphere jumps over a small sphere", small, o, small, {-2, 0, 0}, {2, 0, 0}, move, true},
        {"diagonal pass", small, o, small, {-1, -1, 0}, {1, 1, 0}, move, true},
        {"near miss inside the bounds", small, o, small, {-2, .15f, .15f}, {2, .15f, .15f}, move, false},
        {"sphere across a capsule's side", post, o, small, {-2, 0.8f, 0}, {2, 0.8f, 0}, move, true},
        {"sphere over a capsule's end", post, o, small, {-2, 1.25f, 0}, {2, 1.25f, 0}, move, false},
        {"long capsule across a sphere", small, o, lance, {-2, 0, 1.2f}, {2, 0, 1.2f}, move, true},
        {"capsules crossing", thin, o, rail, {-2, 0, 0}, {2, 0, 0}, move, true},
        {"flat sweep just under a capsule's end", lowPost, o, beam, {0, 0, -2}, {0, 0, 2}, move, true},
        {"flat sweep well under a capsule's end", highPost, o, beam, {0, 0, -2}, {0, 0, 2}, move, false},
        {"a move longer than the sweep limit is a jump", small, o, small, {-4, 0, 0}, {4, 0, 0}, move, false},
        {"a declared jump does not sweep", small, o, small, {-2, 0, 0}, {2, 0, 0}, How::DeclaredJump, false},
        {"switched on after moving", small, o, small, {-2, 0, 0}, {2, 0, 0}, How::EnabledThere, false},
        {"no sweep from the origin when new", small, {1, 0, 0}, small, o, {2, 0, 0}, How::Spawned, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewScene();
        Volume("Target", c.targetAt, c.target);
        // The target gets a step by itself first, so the mover is the one new volume. A sweep
        // starting at the origin would cross the target at x 1 on its way to x 2 and show up as a
        // false entry.
        if (c.how == How::Spawned) {
            Frame();
            Volume("Mover", c.to, c.mover);
        } else {
            SceneObject& mover = Volume("Mover", c.from, c.mover);
            // This step records the starting place from which the next one sweeps. The empty log
            // proves the mover began outside, so a later entry can come only from the motion.
            Frame();
            ASSERT_TRUE(log.empty());
            if (c.how == How::EnabledThere) {
                // A step passes with the volume off before it moves, so on its return there is no
                // earlier place to sweep from.
                Vol(mover).SetEnabled(false);
                Frame();
            }
            mover.node().SetPosition(c.to);
            // Called after the move, so the coming step starts from the new place and has no path
            // left to test.
            if (c.how == How::DeclaredJump) Vol(mover).ResetSweep();
            if (c.how == How::EnabledThere) Vol(mover).SetEnabled(true);
        }
        Frame();
        EXPECT_EQ(Count("Target<Mover"), c.entry ? 1 : 0);
    }
}

TEST_F(PhysicsTest, TurningCapsuleSweepsTheQuarterItTurnsThrough) {
    SceneObject& bar = Volume("Bar", {0, 0, 0}, CapsuleOf(0.1f, 4, 0));
    Frame();
    // Taken before the turn, since the shape follows the node. The end points of both positions
    // then give the bisector without assuming which way a positive angle turns.
    const TriggerVolume::WorldShape before = Vol(bar).ComputeWorldShape();
    bar.node().SetLocalEulerAngles({0, 90, 0});
    const TriggerVolume::WorldShape after = Vol(bar).ComputeWorldShape();
    // Halfway through the turn the bar lies along the bisector of its two end positions.
    Volume("Swept", 0.4f * (before.b + after.b), SphereOf(0.1f));
    // The difference of the ends lies on the other diagonal, which the bar never crosses. Both
    // probes are about 1.07 from the pivot and 0.76 from the bar's first and last lines, so
    // neither touches it at rest; only the sweep can tell them apart.
    Volume("Spared", 0.4f * (before.b - after.b), SphereOf(0.1f));
    Frame();
    EXPECT_EQ(Count("Swept<Bar"), 1);
    EXPECT_EQ(Count("Spared<Bar"), 0);
}

TEST_F(PhysicsTest, ShapeFollowsItsNodesPlacementAndScale) {
    struct Case {
        const char* name;
        ShapeDesc shape;
        Vec3 scale;
        Vec3 euler;
        Vec3 parentScale;
        Vec3 probe;  // a sphere of radius 0.1
        bool overlaps;
    };
    // Probes sit 0.05 to either side of contact in most rows. Upright, the tip is at 1.0: a probe
    // of radius 0.1 at 1.05 touches and at 1.15 does not. Scale along the axis lengthens the
    // capsule, scale across it widens the radius: {2, 1, 1} gives radius 0.5 but leaves the tip at
    // 1.0. A sphere takes the largest scale by size, so -3 makes 0.5 into 1.5.
    const ShapeDesc upright = CapsuleOf(0.25f, 2, 1);
    const ShapeDesc shifted = CapsuleOf(0.25f, 2, 1, {0, 0, 2});
    const Vec3 one(1.0f);
    const Vec3 none(0.0f);
    // clang-format off
    const Case cases[] = {
        {"beside the middle", upright, one, none, one, {0.3f, 0, 0}, true},
        {"clear of the middle", upright, one, none, one, {0.4f, 0, 0}, false},
        {"at the end cap", upright, one, none, one, {0, 1.05f, 0}, true},
        {"past the end cap", upright, one, none, one, {0, 1.15f, 0}, false},
        {"lying along z", CapsuleOf(0.25f, 2, 2), one, none, one, {0, 0, 1.05f}, true},
        {"lying along z, probe above", CapsuleOf(0.25f, 2, 2), one, none, one, {0, 1.05f, 0}, false},
        {"local centre moves it", shifted, one, none, one, {0.3f, 0, 2}, true},
        {"local centre moves it away", shifted, one, none, one, {0.3f, 0, 0}, false},
        {"stretched along its axis", upright, {1, 2, 1}, none, one, {0, 2.05f, 0}, true},
        {"stretched across its axis only", upright, {2, 1, 1}, none, one, {0, 1.3f, 0}, false},
        {"fattened across its axis", upright, {2, 1, 1}, none, one, {0.55f, 0, 0}, true},
        {"turned with its node", upright, one, {0, 0, 90}, one, {1.05f, 0, 0}, true},
        {"turned with its node, probe above", upright, one, {0, 0, 90}, one, {0, 1.05f, 0}, false},
        {"sphere takes the largest scale", SphereOf(0.5f), {1, -3, 1}, none, one, {0, 1.55f, 0}, true},
        {"sphere scaled, probe beyond", SphereOf(0.5f), {1, -3, 1}, none, one, {0, 1.65f, 0}, false},
        {"scale of the parent counts", SphereOf(0.5f), one, none, {2, 2, 2}, {1.05f, 0, 0}, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewScene();
        SceneObject& parent = scene->CreateObject("Parent");
        parent.node().SetLocalScale(c.parentScale);
        // Scale and rotation are set after the volume has been added and before the first step, so
        // the shape has to be taken from the node at the step, not from when it was set up.
        SceneObject& v = Volume("Volume", {0, 0, 0}, c.shape, &parent.node());
        v.node().SetLocalScale(c.scale);
        v.node().SetLocalEulerAngles(c.euler);
        Volume("Probe", c.probe, SphereOf(0.1f));
        Frame();
        EXPECT_EQ(Count("Probe<Volume"), c.overlaps ? 1 : 0);
    }
}

TEST_F(PhysicsTest, SwitchingOffForgetsOverlapsSoSwitchingOnInsideIsAnEntry) {
    struct Way {
        const char* name;
        // Takes the object, not the volume, so both ways of switching run through the same checks
        // below.
        std::function<void(SceneObject&, bool)> set;
    };
    // clang-format off
    const Way ways[] = {
        {"volume switched", [](SceneObject& o, bool on) { Vol(o).SetEnabled(on); }},
        {"object switched", [](SceneObject& o, bool on) { o.SetActive(on); }},
    };
    // clang-format on
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        NewScene();
        SceneObject& eat = Volume("Eat", {0, 0, 0});
        SceneObject& leaf = Volume("Leaf", {-3, 0, 0}, SphereOf(0.2f));
        way.set(eat, false);
        Frame();
        // The leaf arrives at the centre while the other volume is off. Nothing moves from here
        // on, so later entries come from switching alone.
        leaf.node().SetPosition({0, 0, 0});
        Frame();
        EXPECT_TRUE(log.empty()) << "nothing enters a volume that is off";

        way.set(eat, true);
        Frame();
        EXPECT_EQ(Count("Eat<Leaf"), 1) << "switched on over a leaf already inside";
        EXPECT_EQ(Count("Leaf<Eat"), 1);
        // Two more steps with nothing changed must add nothing, which shows the overlap is
        // remembered again after switching on.
        Frame(2);
        EXPECT_EQ(Count("Eat<Leaf"), 1);

        // No step sees the volume off, so the overlap must be forgotten at the moment of
        // switching. If it were dropped only during a step, this pair would look unbroken and the
        // count would stay at 1.
        way.set(eat, false);
        way.set(eat, true);
        Frame();
        EXPECT_EQ(Count("Eat<Leaf"), 2) << "off and on between two steps";

        way.set(leaf, false);
        Frame();
        way.set(leaf, true);
        Frame();
        EXPECT_EQ(Count("Eat<Leaf"), 3) << "the other side switched off for a step";
    }
}

TEST_F(PhysicsTest, EntriesReachEveryComponentOfBothObjectsInRegistrationOrder) {
    SceneObject& a = Volume("A", {0, 0, 0});
    a.GetComponent<EntryLog>()->tag = "a1";
    a.AddComponent<EntryLog>(&log, "a2");
    // The child has a log but no volume. It is missing from the expected list because entries go
    // to the components of the volume's own object, not to its children.
    a.CreateChild("ChildOfA").AddComponent<EntryLog>(&log, "child");
    Volume("B", {0.2f, 0, 0}).GetComponent<EntryLog>()->tag = "b";
    Volume("C", {0, 0.2f, 0}).GetComponent<EntryLog>()->tag = "c";
    Frame();
    // Pairs come in the order their volumes were registered: A with B, A with C, B with C. Within
    // a pair the earlier object's components all hear first, in the order they were added, and
    // then the later object's.
    EXPECT_EQ(log, (std::vector<std::string>{"a1<B", "a2<B", "b<A", "a1<C", "a2<C", "c<A", "b<C", "c<B"}));
}

TEST_F(PhysicsTest, VolumesOfOneObjectIgnoreEachOtherButEachMeetsOthers) {
    SceneObject& hamster = Volume("Hamster", {0, 0, 0});
    // Radius 0.3 and length 2 along z, around the same centre as the sphere, so the two overlap
    // completely and would report each other if they were not on one object.
    hamster.AddComponent<TriggerVolume>().SetCapsule({0, 0, 0}, 0.3f, 2, 2);
    Frame();
    EXPECT_TRUE(log.empty());
    Volume("Leaf", {0, 0, 0.2f}, SphereOf(0.1f));
    Frame();
    // The leaf lies in both the sphere and the capsule, so there are two pairs. Entries are
    // counted per pair of volumes, not per pair of objects.
    EXPECT_EQ(Count("Hamster<Leaf"), 2);
    EXPECT_EQ(Count("Leaf<Hamster"), 2);
}

TEST_F(PhysicsTest, EntryIsDroppedWhenAnEarlierCallbackSwitchedTheOtherVolumeOff) {
    struct Eating {
        const char* name;
        // Receives the leaf's volume, because it runs in the eater's callback, where the leaf is
        // the other side.
        std::function<void(TriggerVolume&)> eat;
        std::function<void(SceneObject&)> restore;
    };
    // clang-format off
    const Eating ways[] = {
        {"eaten leaf switches its volume off", [](TriggerVolume& v) { v.SetEnabled(false); },
         [](SceneObject& o) { Vol(o).SetEnabled(true); }},
        {"eaten leaf deactivates", [](TriggerVolume& v) { v.sceneObject().SetActive(false); },
         [](SceneObject& o) { o.SetActive(true); }},
    };
    // clang-format on
    for (const Eating& way : ways) {
        SCOPED_TRACE(way.name);
        NewScene();
        // Two eaters apart from each other, and a leaf inside both; all three meet in the same step.
        SceneObject& first = Volume("Eat1", {-0.3f, 0, 0}, SphereOf(0.25f));
        // The eaters are 0.6 apart with radii adding to 0.5, so they do not meet. The leaf is 0.3
        // from each with radii adding to 0.35, so it meets both.
        SceneObject& second = Volume("Eat2", {0.3f, 0, 0}, SphereOf(0.25f));
        first.GetComponent<EntryLog>()->react = way.eat;
        // Added after the reacting log, so it would hear of the leaf next. It shows that the
        // volume is checked again before each component is told, not once per pair.
        first.AddComponent<EntryLog>(&log, "Eat1.later");
        second.GetComponent<EntryLog>()->react = way.eat;
        SceneObject& leaf = Volume("Leaf", {0, 0, 0}, SphereOf(0.1f));
        Frame();
        EXPECT_EQ(log, (std::vector<std::string>{"Eat1<Leaf"}))
            << "eaten once, by the first eater; not even its own later components hear of the eaten leaf";

        log.clear();
        // With the reactions gone nothing cuts the step short, and the full list shows which four
        // entries were dropped the first time.
        first.GetComponent<EntryLog>()->react = nullptr;
        second.GetComponent<EntryLog>()->react = nullptr;
        way.restore(leaf);
        Frame();
        EXPECT_EQ(log, (std::vector<std::string>{"Eat1<Leaf", "Eat1.later<Leaf", "Leaf<Eat1", "Eat2<Leaf",
                                                 "Leaf<Eat2"}))
            << "a restored leaf enters again";
    }
}

TEST_F(PhysicsTest, LayersMeetOnlyWhenEachAcceptsTheOther) {
    const uint32_t all = TriggerVolume::kAllLayers;
    const uint32_t def = TriggerVolume::kDefaultLayer;
    struct Case {
        const char* name;
        // A pair meets when A's layer is in B's mask and B's layer is in A's; a single refusal
        // keeps them apart. A layer of 0 shares no bit with any mask, so even a mask of all layers
        // does not accept it.
        uint32_t layerA, maskA, layerB, maskB;
        bool meet;
    };
    // clang-format off
    const Case cases[] = {
        {"defaults", def, all, def, all, true},
        {"leaf and leaf", kFoodLayer, ~kFoodLayer, kFoodLayer, ~kFoodLayer, false},
        {"leaf and eat volume", kFoodLayer, ~kFoodLayer, def, all, true},
        {"the first refuses", kFoodLayer, all, def, ~kFoodLayer, false},
        {"the second refuses", def, ~kFoodLayer, kFoodLayer, all, false},
        {"no layer at all", 0, all, def, all, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewScene();
        TriggerVolume& a = Vol(Volume("A", {0, 0, 0}));
        TriggerVolume& b = Vol(Volume("B", {0.1f, 0, 0}));
        // Set before the first step, so no overlap made under the default layers can leak into the
        // result.
        a.SetLayer(c.layerA);
        a.SetCollidesWith(c.maskA);
        b.SetLayer(c.layerB);
        b.SetCollidesWith(c.maskB);
        Frame();
        EXPECT_EQ(Count("A<B"), c.meet ? 1 : 0);
        EXPECT_EQ(engine.physics().AreOverlapping(a, b), c.meet);
    }
}

TEST_F(PhysicsTest, ChangingAMaskWhileInsideTakesEffectAtTheNextStep) {
    TriggerVolume& a = Vol(Volume("A", {0, 0, 0}));
    TriggerVolume& b = Vol(Volume("B", {0.1f, 0, 0}));
    Frame();
    EXPECT_EQ(Count("A<B"), 1);
    // A still accepts B, and one side's refusal is enough to end the overlap although neither has
    // moved. Accepting again then counts as a fresh entry.
    b.SetCollidesWith(0);
    Frame();
    EXPECT_FALSE(engine.physics().AreOverlapping(a, b));
    b.SetCollidesWith(TriggerVolume::kAllLayers);
    Frame();
    EXPECT_EQ(Count("A<B"), 2);
}

TEST_F(PhysicsTest, DestroyedAndDeactivatedVolumesAndBodiesLeaveTheWorld) {
    PhysicsWorld& world = engine.physics();
    SceneObject& a = Volume("A", {0, 0, 0});
    SceneObject& b = Volume("B", {0.1f, 0, 0});
    b.AddComponent<RigidBody>();
    Frame();
    EXPECT_EQ(world.volumeCount(), 2u);
    EXPECT_EQ(world.bodyCount(), 1u);
    EXPECT_EQ(world.overlapCount(), 1u);

    // The counts are read with no step between, so deactivating takes volume and body out at once,
    // and activating puts the volume back at once. Destroying is checked only after the next
    // frame.
    b.SetActive(false);
    EXPECT_EQ(world.volumeCount(), 1u);
    EXPECT_EQ(world.bodyCount(), 0u);
    b.SetActive(true);
    EXPECT_EQ(world.volumeCount(), 2u);
    Destroy(b);
    Frame();
    EXPECT_EQ(world.volumeCount(), 1u);
    EXPECT_EQ(world.bodyCount(), 0u);

    // The newcomer may take over what the destroyed volume left behind; it still enters on its own.
    log.clear();
    Volume("D", {0.1f, 0, 0});
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"A<D", "D<A"}));
    EXPECT_EQ(world.overlapCount(), 1u);
    // The pair is also asked for by its volumes, so the one remaining overlap is known to be with
    // the newcomer and not a leftover of the destroyed one.
    EXPECT_TRUE(world.AreOverlapping(Vol(a), Vol(*scene->FindObject("D"))));
}

TEST_F(PhysicsTest, ClonesRegisterOnTheirOwnWithTheOriginalsShape) {
    SceneObject& tmpl = engine.scenes().templates().CreateObject("Leaf");
    tmpl.AddComponent<TriggerVolume>().SetSphere({0, 0, 0}, 0.25f);
    tmpl.AddComponent<EntryLog>(&log);
    EXPECT_EQ(engine.physics().volumeCount(), 0u) << "templates take no part";

    SceneObject& first = Clone(tmpl);
    // A copy of a copy, to show that shape and log are passed on again; its name gains a second
    // suffix, which keeps the two apart in the log.
    SceneObject& second = Clone(first);
    // With radii of 0.25 the copies overlap below a distance of 0.5, so 0.45 meets only if both
    // kept the template's radius.
    second.node().SetPosition({0.45f, 0, 0});
    EXPECT_EQ(engine.physics().volumeCount(), 2u);
    Frame();
    EXPECT_EQ(log,
              (std::vector<std::string>{"Leaf(Clone)<Leaf(Clone)(Clone)", "Leaf(Clone)(Clone)<Leaf(Clone)"}));
    EXPECT_FLOAT_EQ(Vol(second).radius(), 0.25f);
}

TEST_F(PhysicsTest, ContinuousForceAndGravityChangeVelocityByOneStepEach) {
    // Set on the world, not the scene, so it stays in force through the new scene opened for each
    // case.
    engine.physics().gravity = {0, -10, 0};
    struct Case {
        const char* name;
        float mass;
        bool kinematic;
        bool gravity;
        Vec3 force;
        // Force changes velocity by force × 0.02 ÷ mass: 2500 on mass 2 gives 25. Gravity does not
        // depend on mass: -10 × 0.02 is -0.2 for mass 3 too. With both, 500 × 0.02 - 0.2 is 9.8. A
        // mass of 0 must leave the body still, not divide by zero.
        Vec3 velocity;  // after one step of 0.02 s
    };
    // clang-format off
    const Case cases[] = {
        {"force over mass", 2, false, false, {0, 2500, 0}, {0, 25, 0}},
        {"gravity when asked for", 3, false, true, {0, 0, 0}, {0, -0.2f, 0}},
        {"force and gravity add up", 1, false, true, {100, 500, 0}, {2, 9.8f, 0}},
        {"kinematic ignores the force", 2, true, true, {0, 2500, 0}, {0, 0, 0}},
        {"no mass, no push", 0, false, false, {0, 2500, 0}, {0, 0, 0}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewScene();
        SceneObject& o = scene->CreateObject("Body");
        o.node().SetPosition({1, 2, 3});
        auto& rb = o.AddComponent<RigidBody>();
        rb.mass = c.mass;
        rb.useGravity = c.gravity;
        // Comes before the force, since a force given while the body is kinematic is dropped and
        // would not act once it is made dynamic.
        rb.SetKinematic(c.kinematic);
        rb.AddForce(c.force);
        Frame();
        EXPECT_NEAR(rb.velocity.x, c.velocity.x, 1e-4f);
        EXPECT_NEAR(rb.velocity.y, c.velocity.y, 1e-4f);
        // The move uses the velocity after the change, not before: at 25 units per second y goes
        // from 2 to 2.5 in the very first step.
        const Vec3 expected = Vec3(1, 2, 3) + c.velocity * 0.02f;
        EXPECT_NEAR(o.node().position().x, expected.x, 1e-5f);
        EXPECT_NEAR(o.node().position().y, expected.y, 1e-5f);
        EXPECT_EQ(rb.pendingForce(), Vec3(0.0f)) << "a force lasts one step";
        // The next step has no force left; only gravity goes on pulling.
        Frame();
        const Vec3 fall = c.gravity && !c.kinematic ? Vec3(0, -0.2f, 0) : Vec3(0.0f);
        EXPECT_NEAR(rb.velocity.x, c.velocity.x + fall.x, 1e-4f);
        EXPECT_NEAR(rb.velocity.y, c.velocity.y + fall.y, 1e-4f);
    }
}

TEST_F(PhysicsTest, BoosterRisesFasterEveryPhysicsStepUntilMadeKinematic) {
    SceneObject& body = scene->CreateObject("Body");
    auto& rb = body.AddComponent<RigidBody>();
    rb.mass = 2;
    auto& booster = body.AddComponent<Booster>();
    booster.force = {0, 2500, 0};
    Frame();
    EXPECT_EQ(body.node().position(), Vec3(0.0f)) << "kinematic until launched";

    // Had it been kept, the first step would add 3500 × 0.02 ÷ 2 = 35 instead of 25.
    rb.AddForce({0, 1000, 0});  // lost: a kinematic body takes no force, not even for later
    booster.Launch();
    // Each step gains 2500 × 0.02 ÷ 2 = 25 units per second and moves by the new velocity × 0.02.
    for (int k = 1; k <= 4; ++k) {
        Frame();
        EXPECT_NEAR(rb.velocity.y, 25.0f * k, 1e-3f) << "step " << k;
        // The sum of k growing moves: 0.02 × 25 × (1 + 2 + … + k) is 0.25 × k × (k + 1), so 0.5,
        // 1.5, 3 and 5.
        EXPECT_NEAR(body.node().position().y, 0.25f * k * (k + 1), 1e-3f) << "step " << k;
    }
    booster.StopAllSequences();
    rb.SetKinematic(true);
    // The body was rising at 100 units per second. Any speed left over would carry it 6 units in
    // the three frames below, so a trace of it could not be missed.
    body.node().SetPosition({0, -1, 0});
    Frame(3);
    EXPECT_EQ(rb.velocity, Vec3(0.0f));
    EXPECT_EQ(body.node().position(), Vec3(0, -1, 0)) << "only game code moves a kinematic body";
}

TEST_F(PhysicsTest, DynamicBodyMovesInWorldSpaceUnderATransformedParent) {
    SceneObject& parent = scene->CreateObject("Parent");
    parent.node().SetPosition({5, 0, 0});
    parent.node().SetLocalScale({2, 2, 2});
    parent.node().SetLocalEulerAngles({0, 90, 0});
    SceneObject& child = scene->CreateObject("Body", &parent.node());
    child.node().SetLocalPosition({1, 0, 0});
    auto& rb = child.AddComponent<RigidBody>();
    rb.SetKinematic(false);
    // Were this taken as local, the turned and doubled parent would make it a move of 0.04 along
    // z. In world space it is 1 × 0.02 along x, whatever the parent does.
    rb.velocity = {1, 0, 0};
    const Vec3 start = child.node().position();
    Frame();
    const Vec3 moved = child.node().position() - start;
    EXPECT_NEAR(moved.x, 0.02f, 1e-5f);
    EXPECT_NEAR(moved.y, 0.0f, 1e-5f);
    EXPECT_NEAR(moved.z, 0.0f, 1e-5f);
}

TEST_F(PhysicsTest, SphereOnAChildSittingOnItsParentHasTheShapeOfItsWorldMatrix) {
    // Such a sphere (a leaf on its spawn root) is placed from the parent's matrix without making the
    // child's own; the shape must be the one the child's world matrix gives, to the bit, signs of zeros
    // included. The first query makes the child's local matrix, the second places from the parent.
    struct Case {
        const char* name;
        Vec3 position;
        Vec3 euler;
        Vec3 scale;
    };
    const Case cases[] = {
        {"offset", {1, 2, 3}, {0, 0, 0}, {1, 1, 1}},
        {"offset by a negative zero", {3, -0.0f, 1}, {0, 0, 0}, {1, 1, 1}},
        {"turned and scaled", {-4, 0.5f, 9}, {30, 60, 90}, {2, 3, 0.5f}},
        {"mirrored, on a negative zero", {-2, -0.0f, 5}, {0, 0, 0}, {-1, -1, -1}},
        {"flattened", {1, 1, 1}, {0, 0, 0}, {0, 1, 1}},
        {"collapsed", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"infinitely stretched", {0, 0, 0}, {0, 0, 0}, {INFINITY, 1, 1}},
    };
    // Compares bytes because == would not do: it calls 0 and -0 equal and a NaN unequal to itself,
    // and multiplying an infinite scale by zero gives NaN.
    auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    bool sawNegativeZero = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewScene();
        SceneObject& parent = scene->CreateObject("Parent");
        parent.node().SetLocalPosition(c.position);
        parent.node().SetLocalEulerAngles(c.euler);
        parent.node().SetLocalScale(c.scale);
        auto& volume = parent.CreateChild("Leaf").AddComponent<TriggerVolume>();
        volume.SetSphere(Vec3(0.0f), 0.25f);
        // Multiplying by the identity looks idle but can change bits: adding 0 to -0 gives 0, so a
        // negative zero in the parent's position may lose its sign. The child's world matrix goes
        // through the same product, so the expected value must too.
        const Mat4 world = parent.node().WorldMatrix() * Mat4(1.0f);
        const Vec3 centre(world * Vec4(0.0f, 0.0f, 0.0f, 1.0f));
        // The longest of the three axis columns scales the radius. Under scale {2, 3, 0.5} that is
        // 3, so 0.25 becomes about 0.75. Squared lengths are compared, leaving one square root.
        const float radius = 0.25f * std::sqrt(std::max({glm::dot(Vec3(world[0]), Vec3(world[0])),
                                                         glm::dot(Vec3(world[1]), Vec3(world[1])),
                                                         glm::dot(Vec3(world[2]), Vec3(world[2]))}));
        for (int query = 0; query < 2; ++query) {
            const TriggerVolume::WorldShape shape = volume.ComputeWorldShape();
            EXPECT_TRUE(same(shape.a, centre) && same(shape.b, centre) && same(shape.radius, radius))
                << "query " << query << ": (" << shape.a.x << ", " << shape.a.y << ", " << shape.a.z << ") r "
                << shape.radius << " against (" << centre.x << ", " << centre.y << ", " << centre.z << ") r "
                << radius;
        }
        for (int k = 0; k < 3; ++k)
            sawNegativeZero = sawNegativeZero || (centre[k] == 0.0f && std::signbit(centre[k]));
    }
    // Guards the table itself: without a centre on a negative zero, the comparison of signs above
    // would pass without having tested anything.
    EXPECT_TRUE(sawNegativeZero) << "no case puts the centre on a negative zero";
}

TEST_F(PhysicsTest, ReshapingARegisteredLeafTakesEffectAtTheNextStep) {
    // A leaf on its root on its vine, stepped until its placement is kept from step to step, then
    // reshaped or regrouped: the next step must see the change, whichever way the leaf was placed.
    struct Case {
        const char* name;
        float radiusBefore;
        std::function<void(TriggerVolume&)> change;
        bool overlapAfter;
    };
    // The leaf sits at the world origin and the probe's near side is at x 0.9. Radius 0.2 falls
    // short and 0.95 reaches it; a centre at 0.8 with radius 0.2 reaches 1.0, as does the tip of a
    // capsule of length 2 along x.
    const Case cases[] = {
        {"grown to reach the probe", 0.2f, [](TriggerVolume& v) { v.SetSphere(Vec3(0.0f), 0.95f); }, true},
        {"shrunk away from it", 0.95f, [](TriggerVolume& v) { v.SetSphere(Vec3(0.0f), 0.2f); }, false},
        {"centre moved onto it", 0.2f,
         [](TriggerVolume& v) {
             v.SetSphere({0.8f, 0, 0}, 0.2f);
         },
         true},
        {"made a capsule reaching it", 0.2f,
         [](TriggerVolume& v) { v.SetCapsule(Vec3(0.0f), 0.2f, 2.0f, 0); }, true},
        {"no longer meeting its layer", 0.95f, [](TriggerVolume& v) { v.SetCollidesWith(0); }, false},
        {"moved to a layer and mask that still meet it", 0.95f,
         [](TriggerVolume& v) {
             // Mask and layer change between the same two steps, so the world never steps with
             // just one of them set. The probe accepts all layers and has the default one, so the
             // pair still meets.
             v.SetCollidesWith(~kFoodLayer);
             v.SetLayer(kFoodLayer);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewScene();
        SceneObject& vine = scene->CreateObject("Vine");
        vine.node().SetPosition({2, 0, 3});
        SceneObject& root = vine.CreateChild("Root");
        // Cancels the vine's offset, so the leaf is at the origin only if both ancestors are
        // counted.
        root.node().SetLocalPosition({-2, 0, -3});
        SceneObject& leaf = root.CreateChild("Leaf");
        auto& volume = leaf.AddComponent<TriggerVolume>();
        volume.SetSphere(Vec3(0.0f), c.radiusBefore);
        leaf.AddComponent<EntryLog>(&log);
        TriggerVolume& probe = Vol(Volume("Probe", {1, 0, 0}, SphereOf(0.1f)));
        Frame(3);
        // Follows from the probe's near side at 0.9: a starting radius of 0.95 is inside, 0.2 is
        // not. The check below makes sure each case really starts from the side it claims.
        const bool overlapBefore = c.radiusBefore > 0.9f;
        ASSERT_EQ(engine.physics().AreOverlapping(volume, probe), overlapBefore);
        c.change(volume);
        Frame();
        EXPECT_EQ(engine.physics().AreOverlapping(volume, probe), c.overlapAfter);
        // Staying inside across the change is no new entry.
        EXPECT_EQ(Count("Leaf<Probe"), overlapBefore || c.overlapAfter ? 1 : 0);
    }
}

TEST_F(PhysicsTest, CrowdedRaceTestsOnlyNearbyPairsAndStepsWithoutAllocating) {
    // 64 conveyors side by side along x, each with two lane detectors and 64 leaves coming down z.
    constexpr int kHamsters = 64;
    constexpr int kLeaves = 64;
    std::vector<SceneObject*> leaves;
    for (int h = 0; h < kHamsters; ++h) {
        const float x = 4.0f * static_cast<float>(h);
        // The lanes are 1 apart while a detector and a leaf touch within 0.3 + 0.2 = 0.5, so a
        // leaf passes just the detector of its own lane.
        for (float lane : {-0.5f, 0.5f}) {
            SceneObject& d = scene->CreateObject("Detector");
            d.node().SetPosition({x + lane, 0, 0});
            d.AddComponent<TriggerVolume>().SetSphere({0, 0, 0}, 0.3f);
        }
        for (int i = 0; i < kLeaves; ++i) {
            SceneObject& leaf = scene->CreateObject("Leaf");
            leaf.node().SetPosition({x + (i % 2 ? 0.5f : -0.5f), 0, -1.0f * static_cast<float>(i)});
            auto& v = leaf.AddComponent<TriggerVolume>();
            v.SetSphere({0, 0, 0}, 0.2f);
            v.SetLayer(kFoodLayer);
            // Leaves refuse each other, so the 4096 of them should cost no tests among themselves,
            // however many are close together.
            v.SetCollidesWith(~kFoodLayer);
            leaves.push_back(&leaf);
        }
    }
    PhysicsWorld& world = engine.physics();
    auto advance = [&] {
        for (SceneObject* leaf : leaves) leaf->node().SetPosition(leaf->node().position() + Vec3(0, 0, 0.3f));
        // Steps the world directly, so the measurement covers moving the leaves and the physics
        // step, not the rest of an engine frame.
        world.Step(0.02f);
    };
    // Unmeasured steps first, so that storage which grows on first use has reached its size before
    // allocations are counted.
    for (int i = 0; i < 10; ++i) advance();

    std::size_t allocations = 0;
    std::size_t mostTests = 0;
    std::size_t overlaps = 0;
    for (int i = 0; i < 20; ++i) {
        // A new scope each round, holding the step alone. The vector of leaves was filled earlier
        // and does not grow here.
        munch::test::AllocationScope scope;
        advance();
        allocations += scope.count();
        // The worst single step is kept, so one expensive step cannot hide behind cheap ones as it
        // could in an average. The limit below is 4 tests for each of the 128 detectors, 512 in
        // all.
        mostTests = std::max(mostTests, world.pairTests());
        overlaps += world.overlapCount();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(overlaps, 0u) << "leaves do pass the detectors";
    // All pairs would be some nine million; each detector has a leaf or two near it.
    EXPECT_LE(mostTests, 4u * 2u * kHamsters);
}

}  // namespace
