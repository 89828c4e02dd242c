/*
 * Checks how the hamster model wears cloths, hats and colours by calling HamsterAccessoryManager
 * directly, without a player, stored prefs or a stepped frame. SetUp builds one model with a body
 * mesh, a cloth mesh and short lists of materials and hats; the tests then look at the materials
 * on the meshes and at which hat objects are active. The worn cloth ties the methods together,
 * because both the tint and the choice of body materials depend on it.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "wardrobe/HamsterAccessoryManager.h"

using namespace munch;

namespace {

// Differs from the red authored on the cloth materials, so a tint that was applied can be told
// from one that was skipped.
const Color kBlue{0.0f, 0.0f, 1.0f, 1.0f};

class HamsterAccessoryManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.scenes().OpenScene([&](Scene& s) {
            SceneObject& model = s.CreateObject("Model");
            outfit = &model.AddComponent<HamsterAccessoryManager>();
            outfit->bodyMesh = &model.CreateChild("Body").AddComponent<SkinnedMesh>();
            outfit->clothMesh = &model.CreateChild("Cloth").AddComponent<SkinnedMesh>();
            // The order matters: when only the first entry is left, "Fur" has to fill every body
            // slot.
            outfit->bodyMaterials = {std::make_shared<Material>("Fur"), std::make_shared<Material>("Belly")};
            for (const char* name : {"No Cloths", "Shirt", "Dress", "Cape"})
                outfit->clothMaterials.push_back(
                    std::make_shared<Material>(name, Color{1.0f, 0.0f, 0.0f, 1.0f}));
            for (int i = 0; i < 3; ++i) outfit->hats.push_back(&model.CreateChild("Hat").node());
        });
    }
    // The reference is good only while the mesh keeps that material. Equipping puts another one
    // on, so call this again after each change.
    const Material& Worn() const { return *outfit->clothMesh->material(); }
    std::vector<bool> HatsShown() const {
        std::vector<bool> shown;
        for (const auto& hat : outfit->hats) shown.push_back(hat->sceneObject().activeSelf());
        return shown;
    }

    Engine engine;
    HamsterAccessoryManager* outfit = nullptr;
};

TEST_F(HamsterAccessoryManagerTest, TheNoClothChoiceIsNeverTintedAndEveryOtherClothIs) {
    outfit->EquipCloths(0);
    outfit->EquipClothColor(kBlue);
    EXPECT_EQ(Worn().color, (Color{1.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_NE(Worn().name.find("No Cloths"), std::string::npos);

    outfit->EquipCloths(2);
    EXPECT_EQ(outfit->clothIndex, 2);
    EXPECT_EQ(Worn().name, "Dress (Instance)");
    // The blue asked for while cloth 0 was worn is not remembered: a newly equipped cloth starts
    // in its authored red until a colour is equipped again.
    EXPECT_EQ(Worn().color, (Color{1.0f, 0.0f, 0.0f, 1.0f}));
    outfit->EquipClothColor(kBlue);
    EXPECT_EQ(Worn().color, kBlue);
    // The authored materials stay as they are: only copies are worn and tinted.
    EXPECT_NE(outfit->clothMesh->material(), outfit->clothMaterials[2]);
    EXPECT_EQ(outfit->clothMaterials[2]->color, (Color{1.0f, 0.0f, 0.0f, 1.0f}));
}

TEST_F(HamsterAccessoryManagerTest, AClothIndexOutsideTheListWearsTheFirstCloth) {
    outfit->EquipCloths(7);
    EXPECT_EQ(outfit->clothIndex, 0);
    EXPECT_EQ(Worn().name, "No Cloths (Instance)");
    outfit->EquipCloths(-1);
    EXPECT_EQ(outfit->clothIndex, 0);

    // Without any cloth there is nothing to wear, and nothing changes.
    outfit->EquipCloths(1);
    outfit->clothMaterials.clear();
    outfit->EquipCloths(0);
    EXPECT_EQ(outfit->clothIndex, 1);
    EXPECT_EQ(Worn().name, "Shirt (Instance)");
}

TEST_F(HamsterAccessoryManagerTest, TheBodyMaterialsFollowTheWornCloth) {
    struct Case {
        int32_t clothIndex;
        std::array<const char*, 3> slots;
    };
    // Cloth 0 leaves all three slots as fur, cloths 1 and 2 put the belly material in the last
    // slot, and cloth 3 puts it in the last two. Index 4 lies past the four cloths and gives the
    // same result as 0.
    for (const Case& c :
         {Case{0, {"Fur", "Fur", "Fur"}}, Case{1, {"Fur", "Fur", "Belly"}}, Case{2, {"Fur", "Fur", "Belly"}},
          Case{3, {"Fur", "Belly", "Belly"}}, Case{4, {"Fur", "Fur", "Fur"}}}) {
        SCOPED_TRACE(c.clothIndex);
        // Set directly, without EquipCloths, because ApplyBodyMat works from this field. That also
        // lets the table use an index EquipCloths would have replaced with 0.
        outfit->clothIndex = c.clothIndex;
        outfit->ApplyBodyMat();
        const auto& materials = outfit->bodyMesh->materials;
        // SetUp gives the body mesh no materials, so ApplyBodyMat itself has to fill the three
        // slots.
        ASSERT_EQ(materials.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(materials[i]->name, std::string(c.slots[i]) + " (Instance)");
        // In the rows where both slots are "Fur" they still hold separate copies, so changing one
        // slot's material leaves the other alone.
        EXPECT_NE(materials[0], materials[1]);
    }

    // With a single body material every slot gets that one; with none the body keeps what it has.
    outfit->bodyMaterials.resize(1);
    // Cloth 3 normally needs the belly material in two slots, which makes it the hardest case for
    // a list of one.
    outfit->clothIndex = 3;
    outfit->ApplyBodyMat();
    for (const auto& m : outfit->bodyMesh->materials) EXPECT_EQ(m->name, "Fur (Instance)");
    // Holds the same pointers as the mesh, so the comparison below would fail even if equal
    // materials were copied anew.
    const auto before = outfit->bodyMesh->materials;
    outfit->bodyMaterials.clear();
    outfit->ApplyBodyMat();
    EXPECT_EQ(outfit->bodyMesh->materials, before);
}

TEST_F(HamsterAccessoryManagerTest, EquipHatShowsOnlyThatHatAndAnIndexOutsideHidesThemAll) {
    outfit->EquipHat(1);
    EXPECT_EQ(HatsShown(), (std::vector<bool>{false, true, false}));
    outfit->EquipHat(3);
    EXPECT_EQ(HatsShown(), (std::vector<bool>{false, false, false}));
    // Shows a hat first, so that the index -1 has something to hide.
    outfit->EquipHat(0);
    outfit->EquipHat(-1);
    EXPECT_EQ(HatsShown(), (std::vector<bool>{false, false, false}));
}

TEST_F(HamsterAccessoryManagerTest, RandomPicksStayInsideTheListsAndAreWhatIsWorn) {
    std::set<int32_t> cloths, hats;
    // With uniform picks, the chance that 200 rounds miss a given cloth is 0.75 to the power of
    // 200, about 1e-25, so the full sets expected below are no gamble.
    for (int i = 0; i < 200; ++i) {
        const int32_t cloth = outfit->RandomizeCloths();
        ASSERT_GE(cloth, 0);
        ASSERT_LT(cloth, 4);
        EXPECT_EQ(outfit->clothIndex, cloth);
        EXPECT_EQ(Worn().name, outfit->clothMaterials[static_cast<std::size_t>(cloth)]->name + " (Instance)");
        cloths.insert(cloth);
        const int32_t hat = outfit->RandomizeHats();
        ASSERT_GE(hat, 0);
        ASSERT_LT(hat, 3);
        EXPECT_TRUE(outfit->hats[static_cast<std::size_t>(hat)]->sceneObject().activeSelf());
        hats.insert(hat);
    }
    // Seeing 3 here and 2 among the hats shows that the last entry of each list can be picked.
    EXPECT_EQ(cloths, (std::set<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(hats, (std::set<int32_t>{0, 1, 2}));
}

TEST_F(HamsterAccessoryManagerTest, ARandomColourIsOpaqueHsvAndTintsTheCloth) {
    // Cloth 1 is needed because cloth 0 is not tinted, and the last check reads the tint from the
    // worn material.
    outfit->EquipCloths(1);
    // Copied just before the call, so it replays the same three draws in order: hue, saturation,
    // value.
    RandomGenerator probe = engine.random();
    const float h = probe.Value(), s = probe.Value(), v = probe.Value();
    const Color color = outfit->RandomizeClothColors();
    EXPECT_EQ(color, HsvToRgb(h, s, v));
    EXPECT_EQ(color.w, 1.0f);
    EXPECT_EQ(Worn().color, color);
}

}  // namespace
