// The levels the game ships: they all load, and the list gets harder from first to last.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "content/Content.h"
#include "content/ContentBuilders.h"
#include "content/LevelLoader.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "vines/LeafParent.h"
#include "vines/Vine.h"

using namespace munch;

namespace {

struct Shipped {
    Engine engine;
    ContentLibrary library;
    LevelSet set;
    ContentError error;
    bool loaded = false;

    Shipped() {
        library.palette = MakePalette();
        library.sounds = SoundBank::Synthesize();
        Scene& store = engine.scenes().templates();
        for (const LeafRecipe& recipe : LeafRecipes(library.palette))
            library.leaves[recipe.name] = &BuildLeafTemplate(store, recipe, library);
        library.vine = &BuildVineTemplate(store, library);
        loaded = LevelLoader::Load(std::filesystem::path(MUNCH_SOURCE_ASSETS) / "levels",
                                   library.levelTemplates(), set, error);
    }
};

// Leaves a level grows per second of conveyor at its starting speed: both denser vines and faster
// ones leave the player less time per leaf.
float LeafRateAtStart(const LevelDataSO& level) {
    const float speed = level.speedOverLevelDuration.Evaluate(0.0f) * level.maxSpeed * 1.6f;
    const float spacing = 2.0f * level.vinePrefab->vineStemLength();
    return static_cast<float>(level.leavesPerVine) * speed / spacing;
}

TEST(ShippedLevels, AllLoadAndThereAreAtLeastTwelve) {
    Shipped shipped;
    ASSERT_TRUE(shipped.loaded) << shipped.error.Message();
    EXPECT_GE(shipped.set.levels.size(), 12u);
}

TEST(ShippedLevels, GetHarderAlongTheListAndNeverAskForLess) {
    Shipped shipped;
    ASSERT_TRUE(shipped.loaded) << shipped.error.Message();
    const auto& levels = shipped.set.levels;
    for (std::size_t i = 1; i < levels.size(); ++i) {
        SCOPED_TRACE(levels[i]->name);
        EXPECT_GE(levels[i]->targetScore, levels[i - 1]->targetScore);
        EXPECT_GE(levels[i]->vineCount, levels[i - 1]->vineCount);
        EXPECT_GE(levels[i]->maxSpeed, levels[i - 1]->maxSpeed);
        EXPECT_GE(LeafRateAtStart(*levels[i]), LeafRateAtStart(*levels[i - 1]));
    }
    EXPECT_GT(levels.back()->targetScore, levels.front()->targetScore);
    EXPECT_GT(LeafRateAtStart(*levels.back()), 1.5f * LeafRateAtStart(*levels.front()));
}

TEST(ShippedLevels, EveryLeafAVineGrowsFindsItsOwnSpawnPoint) {
    // A pass can stack one leaf of every template on a point; the conveyor's shuffle then needs a
    // point for each, or the surplus leaves drop out of play.
    Shipped shipped;
    ASSERT_TRUE(shipped.loaded) << shipped.error.Message();
    for (const auto& level : shipped.set.levels) {
        SCOPED_TRACE(level->name);
        const std::size_t most =
            static_cast<std::size_t>(level->leavesPerVine) * level->leavesLevelDataToSpawn.size();
        EXPECT_LE(most, level->vinePrefab->leafSpawnData.size());
    }
}

TEST(ShippedLevels, TheFirstLevelsHaveNoStunLeaves) {
    // A new player learns to lean before learning what not to eat.
    Shipped shipped;
    ASSERT_TRUE(shipped.loaded) << shipped.error.Message();
    ASSERT_GE(shipped.set.levels.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        for (const LeavesLevelData& entry : shipped.set.levels[i]->leavesLevelDataToSpawn)
            EXPECT_NE(entry.leafParent->GetLeaf()->GetFoodType(), FoodType::StunEffect)
                << shipped.set.levels[i]->name;
}

TEST(ShippedLevels, RegisterContentRegistersTheThreeScenes) {
    Engine engine;
    const auto error = RegisterContent(engine, ContentOptions{MUNCH_SOURCE_ASSETS});
    ASSERT_FALSE(error) << error->Message();
    for (int index : {kSplashScene, kStartMenuScene, kRaceScene})
        EXPECT_TRUE(engine.scenes().IsRegistered(index));
}

TEST(ShippedLevels, ABrokenAssetsFolderRegistersNoScene) {
    Engine engine;
    const auto error = RegisterContent(engine, ContentOptions{"/nonexistent/munch-assets"});
    ASSERT_TRUE(error);
    EXPECT_NE(error->Message().find("levels.json"), std::string::npos);
    EXPECT_EQ(engine.scenes().sceneCount(), 0);
}

}  // namespace
