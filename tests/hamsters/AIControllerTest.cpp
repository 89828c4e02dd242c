/*
 * Builds a rival with a lane switcher and a food detector, hands it food directly and reads its
 * choice back from the lane switcher. Build has to run before Move or the component pointers are
 * used. Random draws are checked by advancing a copy of the engine's generator beside the real one
 * and comparing what both give next. The last test lets a frame run instead, because the outfit is
 * picked there.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hamsters/AIController.h"
#include "hamsters/FoodDetector.h"
#include "hamsters/HamsterKit.h"
#include "hamsters/LaneSwitcher.h"
#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/Random.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "vines/Leaf.h"
#include "wardrobe/HamsterAccessoryManager.h"

using namespace munch;

namespace {

// The first draw of the game's generator seeded with this is exactly 1, the top of [0, 1].
constexpr uint32_t kSeedDrawingOne = 5522636;

class AIControllerTest : public ::testing::Test {
protected:
    // An opponent whose lane switcher and detectors share a parent, as the template has them.
    void Build(float difficulty, float detectorX = 0.5f) {
        engine.scenes().OpenScene([&](Scene& s) {
            SceneObject& root = s.CreateObject("Rival");
            ai = &root.AddComponent<AIController>();
            ai->difficulty = difficulty;
            SceneObject& rig = root.CreateChild("Rig");
            // Moves lanes and detector 3 to the right together, so their own offsets differ from
            // world positions. With detectorX -0.5 the detector stands at world x 2.5, and a side
            // judged from world x would come out as right instead of left.
            rig.node().SetLocalPosition(Vec3{3.0f, 0.0f, 0.0f});
            SceneObject& laneObject = rig.CreateChild("Lane");
            lane = &laneObject.AddComponent<LaneSwitcher>();
            ai->laneSwitcher = lane;
            SceneObject& detectorObject = rig.CreateChild("Detector");
            detectorObject.node().SetLocalPosition(Vec3{detectorX, 0.0f, 4.0f});
            detectorObject.AddComponent<TriggerVolume>();
            detector = &detectorObject.AddComponent<FoodDetector>();
            detector->aiController = ai;
        });
    }

    // "left", "right" or "none", as the lane switcher shows it.
    std::string Move() const {
        // Tested before laneCounter, since a counter of 0 alone cannot tell a left bite from no
        // bite.
        if (!lane->isOnLane) return "none";
        return lane->laneCounter == 0 ? "left" : "right";
    }

    Engine engine;
    // Plain pointers into the scene built last; each Build overwrites them, so none may be kept
    // across two calls.
    AIController* ai = nullptr;
    LaneSwitcher* lane = nullptr;
    FoodDetector* detector = nullptr;
};

TEST_F(AIControllerTest, BitesTowardsTheDetectorsSideWithItsDifficultyAndNeverIntoAStun) {
    struct Case {
        const char* name;
        FoodType food;
        float difficulty;
        float detectorX;
        uint32_t seed;
        const char* move;
        bool draws;
    };
    const Case cases[] = {
        {"stun is never bitten and costs no draw", FoodType::StunEffect, 1.0f, 0.5f, 7, "none", false},
        {"difficulty 0 never bites", FoodType::Normal, 0.0f, 0.5f, 7, "none", true},
        {"difficulty 1 bites to the right", FoodType::Normal, 1.0f, 0.5f, 7, "right", true},
        {"difficulty 1 bites a boost to the left", FoodType::SpeedBoost, 1.0f, -0.5f, 7, "left", true},
        {"a detector in line with the lanes moves nothing", FoodType::Normal, 1.0f, 0.0f, 7, "none", true},
        {"a draw of exactly 1 is not below difficulty 1", FoodType::Normal, 1.0f, 0.5f, kSeedDrawingOne,
         "none", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(c.difficulty, c.detectorX);
        // Seeded after Build, so the starting state is the same whatever building the scene may
        // have drawn.
        engine.random().Seed(c.seed);
        // A copy with the same state as the engine's generator; drawing from one leaves the other
        // untouched.
        RandomGenerator probe = engine.random();
        if (c.seed == kSeedDrawingOne) {
            // Draws from a further copy so that probe keeps its starting state. It stops the test
            // if the seed no longer gives 1, as the last case would then prove nothing.
            ASSERT_EQ(RandomGenerator(probe).Value(), 1.0f);
        }
        ai->FoundFood(detector->node().localPosition(), c.food);
        EXPECT_EQ(Move(), c.move);
        // Advances the copy only where a draw is expected. The next raw numbers then agree if the
        // bite drew exactly as predicted, and a missing or extra draw shows as a difference.
        if (c.draws) probe.Value();
        EXPECT_EQ(engine.random().NextU32(), probe.NextU32()) << "draws made";
    }
}

TEST_F(AIControllerTest, ADetectorReportsOnlyFoodWithItsOwnPlace) {
    Build(1.0f, -0.5f);
    SceneObject& twig = engine.scenes().activeScene()->CreateObject("Twig");
    twig.node().SetPosition(Vec3{50.0f, 0.0f, 0.0f});
    TriggerVolume& notFood = twig.AddComponent<TriggerVolume>();
    // A TestFood on the object is not enough to make the detector report it; the Leaf further down
    // is what brings a move.
    twig.AddComponent<test::TestFood>();
    detector->OnTriggerEntry(notFood);
    EXPECT_EQ(Move(), "none");

    // The leaf sits to the right of the lanes; the detector, on the left, decides the side.
    SceneObject& leafObject = engine.scenes().activeScene()->CreateObject("Leaf");
    leafObject.node().SetPosition(Vec3{60.0f, 0.0f, 0.0f});
    TriggerVolume& leafVolume = leafObject.AddComponent<TriggerVolume>();
    leafObject.AddComponent<Leaf>().foodType = FoodType::Normal;
    detector->OnTriggerEntry(leafVolume);
    EXPECT_EQ(Move(), "left");
}

TEST_F(AIControllerTest, DressesAtRandomOnItsFirstFrameClothFirst) {
    HamsterAccessoryManager* outfit = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        SceneObject& root = s.CreateObject("Rival");
        root.AddComponent<AIController>();
        // The outfit sits on a child, so the controller has to look below its own object for it.
        SceneObject& model = root.CreateChild("Model");
        outfit = &model.AddComponent<HamsterAccessoryManager>();
        outfit->clothMesh = &model.CreateChild("Cloth").AddComponent<SkinnedMesh>();
        for (const char* name : {"No Cloths", "Shirt", "Dress", "Cape"})
            outfit->clothMaterials.push_back(std::make_shared<Material>(name));
        for (int i = 0; i < 3; ++i) outfit->hats.push_back(&model.CreateChild("Hat").node());
    });
    // Seeded after the scene is open: the expected picks hold only if dressing waits for the first
    // frame.
    engine.random().Seed(99);
    RandomGenerator probe = engine.random();
    // The upper bound is exclusive: four materials give 0 to 3. Cloth is drawn before hat, and
    // swapping these two lines would predict other picks.
    const int32_t cloth = probe.Range(0, 4);
    const int32_t hat = probe.Range(0, 3);
    engine.Step(1.0 / 60.0);
    EXPECT_EQ(outfit->clothIndex, cloth);
    // The mesh wears its own instance, whose name is the shared material's name with a suffix.
    EXPECT_EQ(outfit->clothMesh->material()->name,
              outfit->clothMaterials[static_cast<std::size_t>(cloth)]->name + " (Instance)");
    for (int32_t j = 0; j < 3; ++j)
        EXPECT_EQ(outfit->hats[static_cast<std::size_t>(j)]->sceneObject().activeSelf(), j == hat) << j;
}

}  // namespace
