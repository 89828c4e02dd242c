// Leaf and vine templates for level-loading tests: just what the loader reads of them (a leaf's score,
// the vine's stem length and its places for leaves), without meshes, sounds or effects.
#pragma once

#include <cstdint>

#include "content/LevelLoader.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "vines/Leaf.h"
#include "vines/LeafParent.h"
#include "vines/Vine.h"

namespace munch::testing {

// A leaf template as the game's own are made: a root with the LeafParent, a child with the Leaf.
inline LeafParent& StandInLeafTemplate(Scene& store, const char* name, int32_t score) {
    SceneObject& root = store.CreateObject(name);
    LeafParent& parent = root.AddComponent<LeafParent>();
    Leaf& leaf = root.CreateChild("Leaf").AddComponent<Leaf>();
    leaf.foodAttributes.foodScoreCount = score;
    parent.leaf = &leaf;
    return parent;
}

// A vine of the game's size: a stem 3 units long with eight places for leaves.
inline Vine& StandInVineTemplate(Scene& store, const char* name = "Vine") {
    SceneObject& root = store.CreateObject(name);
    Vine& vine = root.AddComponent<Vine>();
    SceneObject& stem = root.CreateChild("Stem");
    stem.node().SetLocalScale({0.12f, 3.0f, 0.12f});
    vine.vineStem = &stem.node();
    for (int i = 0; i < 8; ++i) vine.leafSpawnData.push_back(LeafSpawnData{});
    return vine;
}

// LeafNormal and LeafBoost score 1, LeafStun nothing; one vine, "Vine".
inline void AddStandInTemplates(Scene& store, LevelTemplates& templates) {
    templates.leaves["LeafNormal"] = &StandInLeafTemplate(store, "LeafNormal", 1);
    templates.leaves["LeafBoost"] = &StandInLeafTemplate(store, "LeafBoost", 1);
    templates.leaves["LeafStun"] = &StandInLeafTemplate(store, "LeafStun", 0);
    templates.vines["Vine"] = &StandInVineTemplate(store);
}

}  // namespace munch::testing
