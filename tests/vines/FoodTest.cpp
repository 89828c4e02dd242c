/*
 * Has a plain scene object eat one cloned leaf and checks what follows: the leaf's visible state,
 * the attributes handed over, the sound picked and the path of the glow. The fixture builds the
 * vine, leaf and eater once per test, and the sound cases reuse it with different numbers of
 * clips. Eat and ToggleFood(true) work as a pair, the second restoring the leaf so that it can be
 * eaten again. The glow runs on after that over stepped frames, and its parent tells which leg it
 * is on.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "VineFixtures.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "vines/Leaf.h"
#include "vines/LeafParent.h"

using namespace munch;
using namespace munch::test;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// One leaf in the scene, on a vine that sits away from the origin, and an eater to eat it.
class FoodTest : public ::testing::Test {
protected:
    FoodTest() {
        engine.scenes().OpenScene([&](Scene& s) {
            vineObject = &s.CreateObject("Vine");
            vineObject->node().SetLocalPosition({2.0f, 1.0f, 10.0f});
            eater = &s.CreateObject("Hamster");
        });
        // Score, coins, effect duration and animation speed, in that order. All four differ, so
        // swapped fields would show.
        const FoodAttributes attributes{3, 2, 1.5f, 1.25f};
        leafParent = &Clone(MakeLeafTemplate("Boost", attributes, FoodType::SpeedBoost), &vineObject->node());
        // With the vine's own offset this puts the leaf parent at (2.5, 1, 11) in the world, so
        // mixing up local and world positions cannot pass unnoticed.
        leafParent->node().SetLocalPosition({0.5f, 0.0f, 1.0f});
        leaf = leafParent->GetLeaf();
    }

    // Its parent changes during the flight: set while it rises with the leaf, null on the way to
    // the eater, and the leaf parent at the end.
    Node& glow() const { return leaf->glowAbsorbFX->node(); }

    Engine engine;
    SceneObject* vineObject = nullptr;
    SceneObject* eater = nullptr;
    LeafParent* leafParent = nullptr;
    Leaf* leaf = nullptr;
};

TEST_F(FoodTest, EatHidesEveryAspectAndHandsOverAttributesAndTypeAndToggleBringsThemBack) {
    ASSERT_EQ(StateOf(*leaf), kAvailable);

    const auto [attributes, type] = leaf->Eat(eater->node());

    EXPECT_EQ(StateOf(*leaf), kEaten);
    EXPECT_EQ(attributes.foodScoreCount, 3);
    EXPECT_EQ(attributes.foodCoinCount, 2);
    EXPECT_FLOAT_EQ(attributes.foodEffectDuration, 1.5f);
    EXPECT_FLOAT_EQ(attributes.animSpeedModifier, 1.25f);
    EXPECT_EQ(type, FoodType::SpeedBoost);
    EXPECT_EQ(leaf->audioSource->playCount(), 1);

    leaf->ToggleFood(true);
    EXPECT_EQ(StateOf(*leaf), kAvailable);
}

struct SoundCase {
    const char* name;
    std::size_t clips;
};

class FoodSoundTest : public FoodTest, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(FoodSoundTest, EachEatPlaysTheClipTheGlobalGeneratorPicks) {
    std::vector<std::shared_ptr<SoundClip>> clips;
    // The clips share one name, so the check below tells them apart by pointer.
    for (std::size_t i = 0; i < GetParam().clips; ++i) clips.push_back(MakeClip("crunch"));
    leaf->eatSFX = clips;

    for (uint32_t seed = 1; seed <= 6; ++seed) {
        // The first draw predicts the pick, and seeding again lets Eat repeat it. This holds only
        // while Eat's choice is the first draw it makes, over the same range. Without clips the
        // drawn number is never used as an index.
        engine.random().Seed(seed);
        const int32_t expected = engine.random().Range(0, static_cast<int32_t>(clips.size()));
        const int playsBefore = leaf->audioSource->playCount();
        engine.random().Seed(seed);

        leaf->Eat(eater->node());
        leaf->ToggleFood(true);

        if (clips.empty()) {
            EXPECT_EQ(leaf->audioSource->playCount(), playsBefore) << "an item without sounds stays silent";
            EXPECT_EQ(leaf->audioSource->clip, nullptr);
        } else {
            EXPECT_EQ(leaf->audioSource->playCount(), playsBefore + 1);
            EXPECT_EQ(leaf->audioSource->clip, clips[static_cast<std::size_t>(expected)]) << "seed " << seed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, FoodSoundTest,
                         ::testing::Values(SoundCase{"none", 0}, SoundCase{"one", 1}, SoundCase{"three", 3}),
                         CaseName{});

TEST_F(FoodTest, GlowRisesAwayFromTheEaterThenFliesToWhereTheEaterWasAndParksUnderTheLeafParent) {
    const Vec3 itemPosition = leaf->node().position();
    // The eater stands 4 units back along z, so away from it means towards positive z: the rise
    // should end 2 up and 1 forward of the item.
    eater->node().SetPosition(itemPosition - Vec3(0.0f, 0.0f, 4.0f));

    leaf->Eat(eater->node());
    EXPECT_VEC3_NEAR(glow().position(), itemPosition, 1e-5f);
    EXPECT_EQ(glow().localScale(), Vec3(1.0f));

    // Where the eater goes during the rise decides the target; restoring the leaf changes nothing.
    const Vec3 eaterAtDetach = itemPosition + Vec3(3.0f, 0.0f, -4.0f);
    eater->node().SetPosition(eaterAtDetach);
    leaf->ToggleFood(true);

    int frames = 0;
    // The limit of 120 frames, two seconds, turns a glow that never detaches into a failed check
    // instead of an endless loop.
    while (glow().parent() != nullptr && frames < 120) {
        engine.Step(kFrame);
        ++frames;
    }
    ASSERT_EQ(glow().parent(), nullptr) << "the glow leaves the leaf once it has risen";
    // No sideways part, although the eater has moved 3 along x: the direction of the rise was
    // settled when the leaf was eaten.
    EXPECT_VEC3_NEAR(glow().position(), itemPosition + Vec3(0.0f, 2.0f, 1.0f), 1e-4f);

    // The second leg is aimed when it starts: later moves of the eater are not followed.
    eater->node().SetPosition(eaterAtDetach + Vec3(0.0f, 0.0f, 20.0f));
    // The frame count carries on from the first leg, so both legs together get at most 240 frames.
    while (glow().parent() == nullptr && frames < 240) {
        engine.Step(kFrame);
        ++frames;
    }
    ASSERT_EQ(glow().parent(), &leafParent->node());
    // The glow is under the leaf parent again but still at the eater's old place in the world,
    // shrunk to nothing.
    EXPECT_VEC3_NEAR(glow().position(), eaterAtDetach, 1e-4f);
    EXPECT_EQ(glow().localScale(), Vec3(0.0f));
}

}  // namespace
