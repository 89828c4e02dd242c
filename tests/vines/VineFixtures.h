// Small leaf and vine templates for the vine and food tests, wired as the content would wire them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "vines/Leaf.h"
#include "vines/LeafParent.h"
#include "vines/Vine.h"

namespace munch::test {

#define EXPECT_VEC3_NEAR(actual, expected, tolerance)          \
    do {                                                       \
        const ::munch::Vec3 a_ = (actual), e_ = (expected);    \
        EXPECT_NEAR(a_.x, e_.x, tolerance) << #actual << " x"; \
        EXPECT_NEAR(a_.y, e_.y, tolerance) << #actual << " y"; \
        EXPECT_NEAR(a_.z, e_.z, tolerance) << #actual << " z"; \
    } while (false)

inline std::shared_ptr<SoundClip> MakeClip(const std::string& name) {
    return SoundClip::FromSamples(name, 1000, std::vector<float>(100, 0.0f));
}

// A leaf template: the leaf parent at the root, the leaf below it with its volume, look and sound,
// and one object or effect for each thing an eat switches.
inline LeafParent& MakeLeafTemplate(const std::string& name, FoodAttributes attributes = {},
                                    FoodType type = FoodType::Normal) {
    SceneObject& root = Engine::Get().scenes().templates().CreateObject(name);
    LeafParent& leafParent = root.AddComponent<LeafParent>();
    SceneObject& leafObject = root.CreateChild("Leaf");
    Leaf& leaf = leafObject.AddComponent<Leaf>();
    leafObject.AddComponent<TriggerVolume>().SetSphere(Vec3(0.0f), 0.3f);
    leafObject.AddComponent<MeshRenderer>().mesh = "leaf";
    leafObject.AddComponent<SoundSource>();

    auto& crumbs = leafObject.CreateChild("Crumbs").AddComponent<ParticleEffect>();
    auto& sparkle = leafObject.CreateChild("Sparkle").AddComponent<ParticleEffect>();
    sparkle.SetLoop(true);
    sparkle.playOnActivate = true;
    SceneObject& stalk = leafObject.CreateChild("Stalk");
    SceneObject& glowObject = leafObject.CreateChild("Glow");
    glowObject.node().SetLocalScale(Vec3(0.0f));
    auto& glow = glowObject.AddComponent<ParticleEffect>();
    glow.SetLoop(true);
    glow.playOnActivate = true;

    leaf.foodAttributes = attributes;
    leaf.foodType = type;
    leaf.ToggleOnEatFX = {&crumbs};
    leaf.ToggleOffEatFX = {&sparkle};
    leaf.onEatDisable = {&stalk};
    leaf.glowAbsorbFX = &glow;
    leaf.eatSFX = {MakeClip(name + " crunch")};
    leafParent.leaf = &leaf;
    return leafParent;
}

// Spawn points one unit apart along the stem, alternating lanes, each with its own rotation, so a
// leaf's placement tells which point it sits on.
inline std::vector<LeafSpawnData> PointsAlongStem(int count) {
    std::vector<LeafSpawnData> points;
    for (int i = 0; i < count; ++i) {
        const float f = static_cast<float>(i);
        points.push_back({Vec3(i % 2 == 0 ? -0.5f : 0.5f, 0.25f, f), Vec3(0.0f, 0.0f, 10.0f * f)});
    }
    return points;
}

inline Vine& MakeVineTemplate(const std::string& name, float stemLength, std::vector<LeafSpawnData> points,
                              int boostEffects = 0) {
    SceneObject& root = Engine::Get().scenes().templates().CreateObject(name);
    Vine& vine = root.AddComponent<Vine>();
    SceneObject& stem = root.CreateChild("Stem");
    stem.node().SetLocalScale(Vec3(1.0f, stemLength, 1.0f));
    vine.vineStem = &stem.node();
    vine.leafSpawnData = std::move(points);
    for (int i = 0; i < boostEffects; ++i) {
        auto& fx = root.CreateChild("Boost").AddComponent<ParticleEffect>();
        fx.SetLoop(true);
        vine.boostFX.push_back(&fx);
    }
    return vine;
}

// Names parameterised cases after their `name` field.
struct CaseName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& p) const {
        return p.param.name;
    }
};

// The five things an eat switches, read back from the leaf's object.
struct FoodState {
    bool volumeEnabled;
    bool rendererEnabled;
    bool onEatDisableActive;
    bool onEatFXPlaying;
    bool offEatFXPlaying;
    bool operator==(const FoodState&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const FoodState& s) {
    return os << "{volume " << s.volumeEnabled << ", renderer " << s.rendererEnabled << ", onEatDisable "
              << s.onEatDisableActive << ", onEatFX " << s.onEatFXPlaying << ", offEatFX "
              << s.offEatFXPlaying << "}";
}
inline constexpr FoodState kAvailable{true, true, true, false, true};
inline constexpr FoodState kEaten{false, false, false, true, false};

inline FoodState StateOf(const Food& food) {
    return {food.GetComponent<TriggerVolume>()->enabled(), food.GetComponent<MeshRenderer>()->enabled,
            food.onEatDisable.at(0)->activeSelf(), food.ToggleOnEatFX.at(0)->isPlaying(),
            food.ToggleOffEatFX.at(0)->isPlaying()};
}

}  // namespace munch::test
