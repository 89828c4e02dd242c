// How big the race draws what the player has to watch, on a 9:16 phone and on a tall 9:19.5 one: the
// player's own hamster, and a leaf of each kind one second before it reaches the mouth at the fastest
// conveyor of any level that carries that kind. Heights are the screen-height span of the meshes'
// vertices as the race camera projects them, over the screen's height.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "content/Meshes.h"
#include "platform/Rendering.h"
#include "platform/UI.h"
#include "race/GameManager.h"
#include "shared/LevelDataSO.h"
#include "support/ScreenRace.h"
#include "vines/Leaf.h"
#include "vines/LeafParent.h"
#include "vines/VineController.h"

using namespace munch;
using munch::testing::ScreenRace;

namespace {

// What a newcomer must be able to make out on a phone held upright.
constexpr float kHamsterShare = 0.08f;
constexpr float kLeafShare = 0.03f;

struct Span {
    float low = std::numeric_limits<float>::max();
    float high = std::numeric_limits<float>::lowest();
    float x = 0.0f;  // the middle across
    float Height() const { return high > low ? high - low : 0.0f; }
};

// The vertical span of a mesh drawn at `world`, in pixels; `into` gathers several meshes.
void AddDrawn(const ScreenRace& race, const std::string& mesh, const Mat4& world, Span& into) {
    MeshData data;
    ASSERT_TRUE(BuildMesh(mesh, data)) << mesh;
    float left = std::numeric_limits<float>::max(), right = std::numeric_limits<float>::lowest();
    for (const MeshVertex& v : data.vertices) {
        const ScreenPoint p = race.Drawn(Vec3(world * Vec4(v.position, 1.0f)));
        ASSERT_TRUE(p.inFront()) << mesh << " reaches behind the camera";
        into.low = std::min(into.low, p.position.y);
        into.high = std::max(into.high, p.position.y);
        left = std::min(left, p.position.x);
        right = std::max(right, p.position.x);
    }
    into.x = 0.5f * (left + right);
}

// The player's hamster as drawn: its body with the cheeks and garment on it (a hat would only add).
Span DrawnHamster(const ScreenRace& race) {
    Span span;
    const PlayerController* player = race.player();
    if (!player || !ScreenRace::Body(*player)) return span;
    std::vector<SkinnedMesh*> parts;
    ScreenRace::Body(*player)->sceneObject().GetComponentsInChildren<SkinnedMesh>(parts);
    for (const SkinnedMesh* part : parts) AddDrawn(race, part->mesh, part->node().WorldMatrix(), span);
    return span;
}

// How far the conveyor carries a leaf in one second at its fastest on a level, unboosted.
float FastestSecond(const LevelDataSO& level, float animSpeed) {
    float fastest = 0.0f;
    for (int i = 0; i <= 100; ++i)
        fastest = std::max(fastest, level.speedOverLevelDuration.Evaluate(static_cast<float>(i) / 100.0f));
    // As the conveyor steps its vines: curve × maximum speed × the bite speed's factor.
    return fastest * level.maxSpeed * (animSpeed + 1.0f) * 0.8f;
}

const char* KindName(FoodType type) {
    switch (type) {
        case FoodType::Normal:
            return "normal";
        case FoodType::SpeedBoost:
            return "boost";
        case FoodType::StunEffect:
            return "stun";
    }
    return "?";
}

struct Size {
    int width, height;
};
constexpr Size kSizes[] = {{540, 960}, {1080, 2340}};

TEST(RaceReadability, ThePlayersHamsterAndTheLeavesComingAtItAreBigEnoughToRead) {
    // The last level carries every kind of leaf, so its conveyors hold a specimen of each.
    ScreenRace race({}, 3, 12);
    ASSERT_EQ(race.error(), "");
    // Past the camera's glide into its race pose and the countdown.
    race.RunTo(4.5);
    const PlayerController* player = race.player();
    ASSERT_NE(player, nullptr);
    const GameManager* game = race.engine().scenes().FindObjectOfType<GameManager>();
    ASSERT_NE(game, nullptr);
    const Ref<VineController> conveyor =
        player->node().root().sceneObject().GetComponentInChildren<VineController>();
    ASSERT_TRUE(conveyor);
    const Node* mouth = ScreenRace::Mouth(*player);
    ASSERT_NE(mouth, nullptr);

    // One second away, for each kind: the farthest of the levels that carry it.
    float away[3] = {0.0f, 0.0f, 0.0f};
    for (const auto& level : game->levels) {
        ASSERT_TRUE(level);
        for (const LeavesLevelData& entry : level->leavesLevelDataToSpawn)
            if (entry.leafParent && entry.leafParent->leaf) {
                float& far = away[static_cast<int>(entry.leafParent->leaf->foodType)];
                far = std::max(far, FastestSecond(*level, conveyor->animSpeed));
            }
    }

    std::vector<Leaf*> leaves;
    conveyor->sceneObject().GetComponentsInChildren<Leaf>(leaves);
    for (const Size size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        race.SetScreen(size.width, size.height);
        race.Frame();
        const float screenHeight = race.screen().y;

        const Span hamster = DrawnHamster(race);
        std::printf("[ measured ] %dx%d: the player's hamster %.0f px, %.1f %% of the height\n", size.width,
                    size.height, hamster.Height(), 100.0f * hamster.Height() / screenHeight);
        EXPECT_GE(hamster.Height(), kHamsterShare * screenHeight);
        EXPECT_TRUE(hamster.low >= 0.0f && hamster.high <= screenHeight) << "the hamster leaves the screen";

        // Where the scoreboard's panel begins: a leaf coming must show below it.
        float boardBottom = screenHeight;
        for (const Image* image : race.engine().scenes().FindObjectsOfType<Image>())
            if (image->sceneObject().name() == "Scoreboard" && image->sceneObject().activeInHierarchy())
                boardBottom = image->GetComponent<UIRect>()->ScreenRect().min.y;

        for (const FoodType type : {FoodType::Normal, FoodType::SpeedBoost, FoodType::StunEffect}) {
            SCOPED_TRACE(KindName(type));
            // Every leaf of the kind, with its own tilt on its spawn point, moved down its lane to one
            // second before the mouth: the smallest of them is what counts.
            Span smallest;
            float smallestHeight = std::numeric_limits<float>::max();
            for (const Leaf* leaf : leaves) {
                const auto* picture = leaf->GetComponent<PlacedMeshRenderer>();
                if (leaf->foodType != type || !picture) continue;
                Mat4 world = leaf->node().WorldMatrix() * picture->LocalMatrix();
                world[3].z +=
                    (mouth->position().z - away[static_cast<int>(type)]) - leaf->node().position().z;
                Span span;
                AddDrawn(race, picture->mesh, world, span);
                if (span.Height() < smallestHeight) {
                    smallestHeight = span.Height();
                    smallest = span;
                }
            }
            ASSERT_LT(smallestHeight, std::numeric_limits<float>::max())
                << "no leaf of the kind on the conveyor";
            std::printf("[ measured ] %dx%d: a %s leaf %.1f units (one second) away %.0f px, %.1f %%\n",
                        size.width, size.height, KindName(type), away[static_cast<int>(type)], smallestHeight,
                        100.0f * smallestHeight / screenHeight);
            EXPECT_GE(smallestHeight, kLeafShare * screenHeight);
            EXPECT_GE(smallest.low, 0.0f);
            EXPECT_LE(smallest.high, boardBottom) << "the leaf is under the scoreboard";
        }
    }
}

}  // namespace
