#include <cstddef>

#include "content/Content.h"
#include "content/ContentBuilders.h"
#include "content/ContentIds.h"
#include "content/Meshes.h"
#include "content/PhysicsLayers.h"
#include "content/RaceLayout.h"
#include "platform/Audio.h"
#include "platform/Physics.h"
#include "platform/Scene.h"
#include "platform/UI.h"
#include "race/Scorecard.h"
#include "vines/LeafParent.h"
#include "vines/Vine.h"

namespace munch {

namespace {
// The race camera looks down the conveyors from behind and above, 13 units from the mouth and more
// than 20 from a leaf a second upstream on the fastest level: the leaves are drawn at 1.4 times their
// mesh's size and their tips raised 40 degrees towards it, so a lying leaf does not shrink to a
// sliver. Only the picture changes; the volume stays as it is.
constexpr float kLeafScale = 1.4f;
constexpr float kLeafTilt = 40.0f;
}  // namespace

std::vector<LeafRecipe> LeafRecipes(const Palette& palette) {
    // Boost: faster bites and a faster conveyor for a few seconds, worth two coins for the trouble of
    // the rush. Stun: no score at all and a second and a half without leaning, so a hamster that bites
    // blindly pays for it.
    return {
        {"LeafNormal",
         FoodType::Normal,
         {1, 1, 0.0f, 1.0f},
         ids::kLeafNormal,
         palette.leafNormal,
         {0.7f, 1.0f, 0.6f, 1.0f}},
        {"LeafBoost",
         FoodType::SpeedBoost,
         {1, 2, 3.0f, 1.5f},
         ids::kLeafBoost,
         palette.leafBoost,
         {1.0f, 0.9f, 0.4f, 1.0f}},
        {"LeafStun",
         FoodType::StunEffect,
         {0, 0, 1.5f, 1.0f},
         ids::kLeafStun,
         palette.leafStun,
         {0.6f, 0.3f, 0.8f, 1.0f}},
    };
}

LeafParent& BuildLeafTemplate(Scene& store, const LeafRecipe& recipe, const ContentLibrary& library) {
    // The root is what a vine places on a spawn point; the leaf itself sits on it, with the glow
    // beside it so that the glow can come home to the root after flying into an eater.
    SceneObject& root = store.CreateObject(recipe.name);
    auto& leafParent = root.AddComponent<LeafParent>();

    SceneObject& leafObject = root.CreateChild("Leaf");
    auto& leaf = leafObject.AddComponent<Leaf>();
    leaf.foodType = recipe.type;
    leaf.foodAttributes = recipe.attributes;
    auto& volume = leafObject.AddComponent<TriggerVolume>();
    volume.SetSphere(Vec3(0.0f), layout::kLeafRadius);
    volume.SetLayer(layers::kLeaf);
    volume.SetCollidesWith(layers::kLeafMeets);
    leafObject.AddComponent<SoundSource>();

    // What the player sees is drawn bigger and stood up towards the race camera without touching the
    // leaf's volume; eating hides it, and the dew on it with it.
    auto& renderer = leafObject.AddComponent<PlacedMeshRenderer>();
    renderer.SetLocalEulerAngles({kLeafTilt, 0.0f, 0.0f});
    renderer.localScale = Vec3(kLeafScale);
    renderer.mesh = recipe.mesh;
    renderer.SetMaterial(recipe.material);

    const SoundBank& sounds = library.sounds;
    leaf.eatSFX = recipe.type == FoodType::SpeedBoost   ? sounds.boostBites
                  : recipe.type == FoodType::StunEffect ? sounds.stunBites
                                                        : sounds.crunches;

    // Available: a slow sparkle. Eaten: a puff of crumbs. Both sit on the leaf itself: they are
    // played and stopped, never moved or switched off, so an object of their own would only cost a
    // node each on every leaf of the race.
    auto& sparkle = leafObject.AddComponent<ParticleEffect>();
    sparkle.kind = ParticleKind::Sparkles;
    sparkle.color = recipe.sparkle;
    sparkle.SetLoop(true);
    sparkle.duration = 2.0f;
    sparkle.size = recipe.type == FoodType::Normal ? 0.3f : 0.6f;
    sparkle.playOnActivate = true;
    leaf.ToggleOffEatFX.emplace_back(&sparkle);

    auto& crumbs = leafObject.AddComponent<ParticleEffect>();
    crumbs.kind = ParticleKind::Crumbs;
    crumbs.color = recipe.material->color;
    crumbs.duration = 0.5f;
    crumbs.size = 0.4f;
    leaf.ToggleOnEatFX.emplace_back(&crumbs);

    // Only the plain leaf wears dew: on the star and the skull a drop would read as one more eye.
    if (recipe.type == FoodType::Normal) {
        // Sits on the leaf's picture, so it needs no object of its own and goes with the picture when
        // the leaf is eaten.
        auto& dew = leafObject.AddComponent<MeshDecoration>();
        dew.onRenderer = true;
        dew.localPosition = LeafDewSpot(recipe.mesh);
        dew.localScale = Vec3(0.18f);
        dew.mesh = ids::kLeafDew;
        dew.SetMaterial(library.palette.leafDew);
    }

    // Hidden by a zero scale between eats.
    SceneObject& glowObject = root.CreateChild("GlowAbsorb");
    glowObject.node().SetLocalScale(Vec3(0.0f));
    auto& glow = glowObject.AddComponent<ParticleEffect>();
    glow.kind = ParticleKind::Glow;
    glow.color = recipe.sparkle;
    glow.SetLoop(true);
    glow.size = 0.5f;
    glow.playOnActivate = true;
    leaf.glowAbsorbFX = &glow;

    leafParent.leaf = &leaf;
    return leafParent;
}

Vine& BuildVineTemplate(Scene& store, const ContentLibrary& library) {
    SceneObject& root = store.CreateObject(kVineTemplate);
    auto& vine = root.AddComponent<Vine>();

    // A unit stem stood along the conveyor: its y scale is the stem's length, which the conveyor
    // spaces and loops its vines by.
    SceneObject& stem = root.CreateChild("Stem");
    stem.node().SetLocalPosition({0.0f, layout::kMouthHeight - 0.15f, 0.0f});
    stem.node().SetLocalEulerAngles({90.0f, 0.0f, 0.0f});
    stem.node().SetLocalScale({0.12f, layout::kStemLength, 0.12f});
    auto& stemRenderer = stem.AddComponent<MeshRenderer>();
    stemRenderer.mesh = ids::kVineStem;
    stemRenderer.SetMaterial(library.palette.vineStem);
    vine.vineStem = &stem.node();

    // Only the two side lanes carry leaves: the middle lane is where the hamster stands, and a leaf
    // there could never be eaten. Points run the stem's length, leaves tilted out from the stem.
    const float first = -0.5f * layout::kSpawnSpacing * static_cast<float>(layout::kSpawnPointsPerSide - 1);
    for (int i = 0; i < layout::kSpawnPointsPerSide; ++i) {
        const float z = first + layout::kSpawnSpacing * static_cast<float>(i);
        for (const float side : {-1.0f, 1.0f}) {
            LeafSpawnData point;
            point.position = {side * layout::kLaneOffset, layout::kMouthHeight, z};
            point.rotation = {0.0f, side * static_cast<float>(10 + 7 * (i % 3)), -side * 30.0f};
            vine.leafSpawnData.push_back(point);
        }
    }

    for (const float side : {-1.0f, 1.0f}) {
        // Each trail sits over its lane on the vine's own object.
        auto& fx = root.AddComponent<ParticleDecoration>();
        fx.localPosition = {side * layout::kLaneOffset, layout::kMouthHeight, 0.0f};
        fx.kind = ParticleKind::Sparkles;
        fx.color = {1.0f, 0.85f, 0.3f, 1.0f};
        fx.SetLoop(true);
        fx.size = 0.8f;
        vine.boostFX.emplace_back(&fx);
    }
    return vine;
}

Scorecard& BuildScorecardTemplate(Scene& store) {
    SceneObject& root = store.CreateObject(kScorecardTemplate);
    auto& rect = root.AddComponent<UIRect>();
    rect.sizeDelta = {240.0f, 96.0f};
    auto& background = root.AddComponent<Image>();
    background.sprite = ids::kSpritePanel;
    background.color = {1.0f, 1.0f, 1.0f, 0.85f};
    // The board only shows; it must never swallow a touch meant for a race button.
    background.raycastTarget = false;
    auto& card = root.AddComponent<Scorecard>();

    auto label = [&root](const char* name, float y, int size) -> Text& {
        SceneObject& object = root.CreateChild(name);
        auto& r = object.AddComponent<UIRect>();
        r.anchorMin = {0.0f, 0.5f};
        r.anchorMax = {1.0f, 0.5f};
        r.anchoredPosition = {0.0f, y};
        r.sizeDelta = {-16.0f, 40.0f};
        auto& text = object.AddComponent<Text>();
        text.fontSize = size;
        return text;
    };
    card.nameText = &label("Name", 20.0f, 30);
    card.scoreText = &label("Score", -22.0f, 40);
    return card;
}

}  // namespace munch
