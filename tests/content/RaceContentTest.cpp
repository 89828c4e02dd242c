// The race content as the game meets it: reachable leaves, opponents that can see them coming, and
// race buttons a finger can reach once the overlay has opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "camera/CameraMovement.h"
#include "content/Content.h"
#include "content/ContentIds.h"
#include "content/Meshes.h"
#include "content/Sprites.h"
#include "hamsters/AIController.h"
#include "hamsters/BodyShapeController.h"
#include "hamsters/Character.h"
#include "hamsters/CheekController.h"
#include "hamsters/EatController.h"
#include "hamsters/FoodDetector.h"
#include "hamsters/GameplayButtons.h"
#include "hamsters/HamsterPlatform.h"
#include "hamsters/LaneSwitcher.h"
#include "hamsters/PlayerController.h"
#include "hamsters/RankingTower.h"
#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/UI.h"
#include "race/GameManager.h"
#include "vines/Leaf.h"
#include "vines/LeafParent.h"
#include "vines/Vine.h"
#include "vines/VineController.h"

using namespace munch;

namespace {

// Loads the real race scene from the source assets and checks that its parts fit together:
// distances between mouths, lanes and leaves, collision layers, buttons, effects and the closing
// ceremony. Each test builds its own engine through RaceScene, which also runs one frame, and then
// finds objects by type and reads their placed values. Most limits come from the scene's own
// sizes, so moving or resizing an object in the content can fail a test here without any change to
// the code.
constexpr double kFrame = 1.0 / 60.0;

struct RaceScene {
    Engine engine;
    // A constructor cannot use ASSERT, so a content error is recorded as a failure and the test
    // goes on. The single step matters: the tests read spawned vines and other run-time state
    // straight after construction.
    RaceScene() {
        const auto error = RegisterContent(engine, ContentOptions{MUNCH_SOURCE_ASSETS});
        if (error) ADD_FAILURE() << error->Message();
        engine.scenes().LoadScene(kRaceScene);
        engine.Step(kFrame);
    }
    template <class T>
    T* Find() {
        return engine.scenes().FindObjectOfType<T>();
    }
};

TEST(RaceContent, TheRaceButtonsTakeTouchesOnlyOnceTheOverlayHasOpened) {
    RaceScene race;
    // Two are expected, and both must be blocked at first and reachable later.
    const auto buttons = race.engine.scenes().FindObjectsOfType<GameplayButtons>();
    ASSERT_EQ(buttons.size(), 2u);
    for (GameplayButtons* b : buttons) {
        Vec2 centre;
        ASSERT_TRUE(UiSystem::ScreenCentre(*b->GetComponent<Button>(), centre));
        // Asks what a touch at the button's centre would hit, one frame into the scene.
        EXPECT_EQ(race.engine.ui().ButtonAt(centre), nullptr) << "the closed overlay must catch the touch";
    }
    // Long enough for the overlay to have opened.
    race.engine.StepSeconds(2.0);
    for (GameplayButtons* b : buttons) {
        Vec2 centre;
        // The centre is worked out again after the wait, so the touch goes to where the button is
        // now.
        ASSERT_TRUE(UiSystem::ScreenCentre(*b->GetComponent<Button>(), centre));
        EXPECT_EQ(race.engine.ui().ButtonAt(centre), b->GetComponent<Button>());
    }
}

// Checks the leaf positions of one vine against the player's mouth: a lean to one side must bring
// a leaf well within reach, and staying in the middle must not.
TEST(RaceContent, EverySpawnPointIsInReachOfOneLeanAndNotOfTheMiddleLane) {
    RaceScene race;
    PlayerController* player = race.Find<PlayerController>();
    ASSERT_NE(player, nullptr);
    const VineController* conveyor = player->GetComponentInChildren<VineController>();
    ASSERT_TRUE(conveyor && !conveyor->spawnedVines.empty());
    const Vine& vine = *conveyor->spawnedVines.front();
    const TriggerVolume& mouth = *player->laneSwitcher->eatController->GetComponent<TriggerVolume>();
    const TriggerVolume* leafVolume = vine.spawnedLeaves.front()->GetLeaf()->GetComponent<TriggerVolume>();
    ASSERT_NE(leafVolume, nullptr);
    // Two round volumes touch when their centres are no further apart than the sum of their radii.
    const float reach = mouth.ComputeWorldShape().radius + leafVolume->ComputeWorldShape().radius;
    const Node& laneNode = player->laneSwitcher->node();
    const float mouthX = mouth.node().position().x;
    // Taken in the conveyor's own space, to be compared below with how far a vine travels along
    // it.
    const float mouthZ = conveyor->node().InverseTransformPoint(mouth.node().position()).z;

    for (const LeafSpawnData& point : vine.leafSpawnData) {
        // Spawn points are stored relative to the vine, so they are turned into world positions
        // before being compared with the mouth.
        const float x = vine.node().TransformPoint(point.position).x;
        // Starts larger than any distance in the scene, so the first lane replaces it.
        float nearestLean = 1e9f;
        for (std::size_t side : {0u, 1u}) {
            // Lanes are positions in the space of the lane node's parent, so that parent does the
            // conversion. Indexes 0 and 1 are the two leans.
            const float leanX = laneNode.parent()->TransformPoint(player->laneSwitcher->lanes[side]).x;
            nearestLean = std::min(nearestLean, std::fabs(x - leanX));
        }
        // Half the reach is demanded, not just contact, which leaves a margin. With a reach of 1,
        // a leaf may be at most 0.5 to the side of the nearest lean.
        EXPECT_LT(nearestLean, 0.5f * reach) << "a leaf at x " << x << " is out of every lean's reach";
        // Here the full reach is the limit: sideways distance alone must keep the volumes apart,
        // wherever the leaf is along the conveyor.
        EXPECT_GT(std::fabs(x - mouthX), reach) << "a leaf at x " << x << " is eaten from the middle lane";
        // The vine loops back once its node is 3 stem lengths along; its rear-most leaf must have
        // passed the mouth by then.
        EXPECT_GT(3.0f * vine.vineStemLength() + point.position.z, mouthZ + reach);
    }
}

TEST(RaceContent, OpponentsWatchBothSideLanesUpStreamOfTheirMouth) {
    RaceScene race;
    const auto opponents = race.engine.scenes().FindObjectsOfType<AIController>();
    ASSERT_EQ(opponents.size(), 3u);
    for (AIController* opponent : opponents) {
        std::vector<FoodDetector*> detectors;
        opponent->sceneObject().GetComponentsInChildren<FoodDetector>(detectors);
        ASSERT_EQ(detectors.size(), 2u);
        const Node& lane = opponent->laneSwitcher->node();
        // Adds 1 for a detector on the right of the lane and takes 1 away for any other. With two
        // detectors, a sum of 0 is possible only with one on each side.
        float sides = 0.0f;
        for (FoodDetector* d : detectors) {
            // Local x values can be subtracted only if both nodes hang from the same parent, and
            // the sum below does just that.
            EXPECT_EQ(d->node().parent(), lane.parent()) << "detectors and lanes must compare local x";
            EXPECT_EQ(d->aiController.Get(), opponent);
            sides += d->node().localPosition().x - lane.localPosition().x > 0.0f ? 1.0f : -1.0f;
            // The conveyor carries leaves along +z of the world: up-stream is lower z.
            EXPECT_LT(d->node().position().z, lane.position().z);
            const TriggerVolume* volume = d->GetComponent<TriggerVolume>();
            ASSERT_NE(volume, nullptr);
            EXPECT_TRUE(volume->enabled());
        }
        EXPECT_EQ(sides, 0.0f) << "one detector on each side";
    }
}

TEST(RaceContent, LeavesMeetOnlyMouthsAndDetectors) {
    RaceScene race;
    const auto volumes = race.engine.scenes().FindObjectsOfType<TriggerVolume>();
    // The layers are read from the scene instead of being written here. Zero means that no volume
    // of that kind was found, which the ASSERT below turns into a failure.
    uint32_t leafLayer = 0, mouthLayer = 0, detectorLayer = 0;
    for (const TriggerVolume* v : volumes) {
        if (v->GetComponent<Leaf>()) leafLayer = v->layer();
        if (v->GetComponent<EatController>()) mouthLayer = v->layer();
        if (v->GetComponent<FoodDetector>()) detectorLayer = v->layer();
    }
    ASSERT_TRUE(leafLayer && mouthLayer && detectorLayer);
    auto meet = [](const TriggerVolume& a, const TriggerVolume& b) {
        // Both sides must accept the other's layer; one mask alone is not enough for a meeting.
        return (a.collidesWith() & b.layer()) && (b.collidesWith() & a.layer());
    };
    for (const TriggerVolume* a : volumes)
        for (const TriggerVolume* b : volumes) {
            if (a == b || !meet(*a, *b)) continue;
            const bool leafA = a->layer() == leafLayer, leafB = b->layer() == leafLayer;
            // Exactly one of the two must be a leaf. This rules out leaf against leaf as well as
            // mouth against mouth, mouth against detector and detector against detector.
            EXPECT_NE(leafA, leafB) << a->sceneObject().name() << " meets " << b->sceneObject().name();
        }
    // The layers allow a mouth to meet leaves, so what keeps it from eating all the time is that
    // its volume is off.
    for (const EatController* eat : race.engine.scenes().FindObjectsOfType<EatController>())
        EXPECT_FALSE(eat->GetComponent<TriggerVolume>()->enabled())
            << "a mouth is shut until a bite opens it";
}

}  // namespace

namespace {

TEST(RaceContent, EveryMeshAndSpriteTheRaceNamesCanBeDrawn) {
    RaceScene race;
    SceneManager& scenes = race.engine.scenes();
    std::vector<Renderer*> renderers;
    // Collects from every root into one list, so the checks cover the whole scene.
    for (const auto& root : scenes.activeScene()->roots())
        root->GetComponentsInChildren<Renderer>(renderers, true);
    ASSERT_FALSE(renderers.empty());
    for (const Renderer* r : renderers) {
        MeshData mesh;
        // Meshes are named by text, so a misspelt name shows up only when it is built. The message
        // gives the object and the name to look for.
        EXPECT_TRUE(BuildMesh(r->mesh, mesh))
            << r->sceneObject().name() << " names mesh \"" << r->mesh << "\"";
    }
    std::vector<Image*> images;
    for (const auto& root : scenes.activeScene()->roots()) root->GetComponentsInChildren<Image>(images, true);
    ASSERT_FALSE(images.empty());
    for (const Image* image : images) {
        SpriteInfo sprite;
        // The same check for pictures in the user interface, whose sprites are named by text too.
        EXPECT_TRUE(DescribeSprite(image->sprite, sprite))
            << image->sceneObject().name() << " names sprite \"" << image->sprite << "\"";
    }
}

// Every leaf shows its picture, which eating hides and bringing the leaf back shows again. The plain
// leaf also wears a drop of dew on that picture: it must go with the picture and come back with it.
TEST(RaceContent, EveryPlainLeafWearsDewThatGoesAndComesBackWithIt) {
    RaceScene race;
    const auto leaves = race.engine.scenes().FindObjectsOfType<Leaf>();
    // Counts the plain leaves, so that the test cannot pass by finding none.
    int plain = 0;
    for (Leaf* leaf : leaves) {
        SCOPED_TRACE(leaf->sceneObject().name());
        const MeshRenderer* picture = leaf->GetComponent<MeshRenderer>();
        ASSERT_NE(picture, nullptr)
            << "the leaf's picture is not the leaf's own renderer, so eating cannot hide it";
        std::vector<MeshDecoration*> decorations;
        leaf->sceneObject().GetComponentsInChildren<MeshDecoration>(decorations, true);
        const bool wearsDew = leaf->GetFoodType() == FoodType::Normal;
        plain += wearsDew;
        // One drop on a plain leaf and none on any other kind.
        ASSERT_EQ(decorations.size(), wearsDew ? 1u : 0u);
        const MeshDecoration* dew = wearsDew ? decorations.front() : nullptr;
        if (dew) {
            EXPECT_EQ(dew->mesh, ids::kLeafDew);
            ASSERT_TRUE(dew->onRenderer && &dew->sceneObject() == &picture->sceneObject())
                << "the dew does not sit on the leaf's picture";
        }
        // What the renderer needs to draw the picture, and the dew on it.
        auto showing = [&] {
            // The picture can be hidden by its own switch or by an inactive object above it, so
            // both are looked at. The dew counts as showing only while the picture does, because
            // it is drawn on it.
            const bool shown = picture->enabled && picture->sceneObject().activeInHierarchy();
            return std::pair{shown, dew ? shown && dew->enabled : false};
        };
        EXPECT_EQ(showing(), std::pair(true, wearsDew));
        // Goes through eating and coming back on the same leaf, comparing picture and dew together
        // at each step.
        leaf->ToggleFood(false);
        EXPECT_EQ(showing(), std::pair(false, false)) << "an eaten leaf still shows its picture or its dew";
        leaf->ToggleFood(true);
        EXPECT_EQ(showing(), std::pair(true, wearsDew))
            << "a leaf put back does not show its picture and dew again";
    }
    EXPECT_GT(plain, 10);
}

// Every vine trails sparkles over both of its leafed lanes while it is boosted, from emitters the vine's
// own object carries: none of its children emits anything but what its leaves do.
TEST(RaceContent, EveryVineTrailsSparklesOverBothLeafLanesOnlyWhileBoosted) {
    RaceScene race;
    const auto vines = race.engine.scenes().FindObjectsOfType<Vine>();
    ASSERT_FALSE(vines.empty());
    for (Vine* vine : vines) {
        std::vector<float> lanes;
        // Gathers the different x positions of the leaves. The comparison is exact, so leaves of
        // one lane must share the very same x, or the count of 2 below fails.
        for (const LeafSpawnData& point : vine->leafSpawnData)
            if (std::find(lanes.begin(), lanes.end(), point.position.x) == lanes.end())
                lanes.push_back(point.position.x);
        std::sort(lanes.begin(), lanes.end());
        ASSERT_EQ(lanes.size(), 2u);

        ASSERT_EQ(vine->boostFX.size(), 2u);
        std::vector<float> trailLanes;
        for (const Ref<ParticleEffect>& fx : vine->boostFX) {
            ASSERT_TRUE(fx);
            EXPECT_EQ(&fx->sceneObject(), &vine->sceneObject()) << "a trail with an object of its own";
            // The lane of a trail is stored in the decoration's own position, as the emitters sit
            // on the vine's object and have no node of their own to place.
            const auto* placed = dynamic_cast<const ParticleDecoration*>(fx.Get());
            ASSERT_NE(placed, nullptr);
            trailLanes.push_back(placed->localPosition.x);
            EXPECT_EQ(placed->localPosition.y, vine->leafSpawnData.front().position.y)
                << "at the leaves' height";
            EXPECT_EQ(placed->localPosition.z, 0.0f);
            EXPECT_TRUE(fx->loop());
            EXPECT_FALSE(fx->isPlaying()) << "trailing before any boost";
        }
        std::sort(trailLanes.begin(), trailLanes.end());
        // Both lists are sorted, so the order in which the trails are listed does not matter, only
        // that each lane has one.
        EXPECT_EQ(trailLanes, lanes);

        for (std::size_t i = 0; i < vine->node().childCount(); ++i) {
            const SceneObject& child = vine->node().child(i).sceneObject();
            // Branches that carry leaves are skipped, since leaves may have effects of their own.
            if (child.GetComponent<LeafParent>()) continue;
            std::vector<ParticleEffect*> effects;
            child.GetComponentsInChildren<ParticleEffect>(effects, true);
            EXPECT_TRUE(effects.empty()) << child.name() << " emits on the vine";
        }

        // The boost factor is also the playing speed of the sparkles: 2 must both start them and
        // run them twice as fast.
        vine->SetBoost(2.0f);
        for (const Ref<ParticleEffect>& fx : vine->boostFX) {
            EXPECT_TRUE(fx->isPlaying());
            EXPECT_EQ(fx->simulationSpeed(), 2.0f);
        }
        // A factor of 1 means no boost, so the trails have to stop.
        vine->SetBoost(1.0f);
        for (const Ref<ParticleEffect>& fx : vine->boostFX) EXPECT_FALSE(fx->isPlaying());
    }
}

TEST(RaceContent, TheCeremonyHasACameraAPodiumPlaceForEveryHamsterAndShapesThatGrowWithinReason) {
    RaceScene race;
    const CameraMovement* camera = race.Find<CameraMovement>();
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(camera->targetToFollow);
    // The point and the camera must be clearly apart, or the line between them would have no
    // usable direction.
    EXPECT_GT(glm::length(camera->node().position() - camera->targetToFollow->position()), 1.0f)
        << "the camera backs away from this point along the line through itself";

    // The podium is among the objects the race end switches on, one place per hamster.
    const GameManager* game = race.Find<GameManager>();
    ASSERT_NE(game, nullptr);
    const RankingTower* tower = nullptr;
    // Takes the first ranking tower found under the listed objects; empty entries are passed over.
    for (const Ref<SceneObject>& object : game->enableOnGameEnd)
        if (object && !tower) tower = object->GetComponentInChildren<RankingTower>(true);
    ASSERT_NE(tower, nullptr);
    const auto hamsters = race.engine.scenes().FindObjectsOfType<Character>();
    ASSERT_EQ(hamsters.size(), 4u);
    ASSERT_GE(tower->rankedPosition.size(), hamsters.size());
    for (std::size_t rank = 0; rank < hamsters.size(); ++rank) {
        const Node* place = tower->GetRankPosition(static_cast<int32_t>(rank));
        ASSERT_NE(place, nullptr);
        // Every place on the podium has to keep some distance from the camera's ranking position,
        // so no hamster stands right in front of it.
        EXPECT_GT(glm::length(place->position() - camera->rankingCamPos), 3.0f) << "rank " << rank;
    }

    for (const Character* c : hamsters) {
        SCOPED_TRACE(c->displayName());
        EXPECT_FALSE(c->firstRank.empty());
        EXPECT_FALSE(c->secondRank.empty());
        EXPECT_FALSE(c->thirdRank.empty());
        ASSERT_TRUE(c->boosterFX && c->rb && c->charTransform);
        // The rigid body must sit on the same node as the character's transform, so that moving
        // one moves the other.
        EXPECT_EQ(&c->rb->node(), c->charTransform.Get());
        EXPECT_TRUE(c->rb->isKinematic);
        EXPECT_FALSE(c->disableOnBoosterEnd.empty());
        const Platform* platform = c->GetComponentInChildren<Platform>();
        ASSERT_TRUE(platform && platform->worldCanvas && platform->levelText && platform->progressSlider);

        // Both shapes stay at rest until the first score and grow with it, to a round hamster at the
        // target and no further past it.
        const CheekController* cheeks = c->GetComponentInChildren<CheekController>();
        const BodyShapeController* body = c->GetComponentInChildren<BodyShapeController>();
        ASSERT_TRUE(cheeks && cheeks->skinnedMesh && body && body->bodyBubble);
        float lastCheeks = 0.0f, lastBody = 0.0f;
        // Ten samples from 0.1 to 1.0. Adding 0.1f repeatedly can land slightly above 1, and the
        // bound of 1.001 keeps that last step, which the final checks on lastCheeks and lastBody
        // depend on.
        for (float t = 0.1f; t <= 1.001f; t += 0.1f) {
            const float weight = cheeks->inflationCurve.Evaluate(t) * cheeks->inflateMultiplier;
            const float radius = body->inflationCurve.Evaluate(t) * body->inflateMultiplier;
            // Strictly more at each step, starting above 0, so every further tenth of the target
            // shows on the hamster.
            EXPECT_GT(weight, lastCheeks);
            EXPECT_GT(radius, lastBody);
            lastCheeks = weight;
            lastBody = radius;
        }
        // Without a score both shapes are exactly at rest.
        EXPECT_EQ(cheeks->inflationCurve.Evaluate(0.0f), 0.0f);
        EXPECT_EQ(body->inflationCurve.Evaluate(0.0f), 0.0f);
        EXPECT_GE(lastCheeks, 60.0f);
        EXPECT_LE(lastCheeks, 100.0f) << "a blend weight past 100 is beyond the pouch's shape";
        EXPECT_GE(lastBody, 0.1f);
        EXPECT_LE(lastBody, 0.3f) << "the body is 0.88 wide; much more and it stops being a hamster";
        // The curve stays flat past the target, so a score of one and a half times the target
        // gives the same cheeks as the target itself.
        EXPECT_EQ(cheeks->inflationCurve.Evaluate(1.5f), cheeks->inflationCurve.Evaluate(1.0f));
    }
}

}  // namespace
