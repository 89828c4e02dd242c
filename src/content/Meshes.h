// The game's procedural meshes, built in code and looked up by the ids the content's renderers name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"

namespace munch {

struct MeshVertex {
    Vec3 position{0.0f};
    Vec3 normal{0.0f, 1.0f, 0.0f};
    // The vertex's own colour. With `tint` 1 it is multiplied by the colour of material slot `slot`;
    // with 0 it shows as it is (eyes, nose, gems); in between it is washed towards the material.
    Vec3 color{1.0f};
    float tint = 1.0f;
    int slot = 0;
    // 0 matte fur to 1 wet shine (eyes, dew, gems).
    float gloss = 0.0f;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;  // triangles
    // Per blend shape, every vertex's offset at full weight (weight 100), in mesh units.
    std::vector<std::vector<Vec3>> blendShapes;
    // Flat parts (leaves, petals, brims) are seen from both sides.
    bool doubleSided = false;
    // Radius of the soft round shadow the mesh casts on the ground below it; 0 casts none.
    float shadowRadius = 0.0f;
    Vec3 boundsMin{0.0f};
    Vec3 boundsMax{0.0f};
};

// False for an id the game has no mesh for; `out` is then left empty.
bool BuildMesh(std::string_view id, MeshData& out);

// Every id BuildMesh knows, for tools and tests.
const std::vector<std::string>& KnownMeshIds();

// The hamster's parts (body, cheeks, garments) also come as a distant version for when they are small
// on screen, as in the race: the same shape, paint borders and outline with fewer segments around and
// along, about half the triangles. Returns its id (BuildMesh knows it), or an empty string for a
// mesh that has none.
std::string DistantMeshFor(std::string_view id);

// Some renderers keep one mesh id and change only their material (the wardrobe swaps a hamster's
// cloth by material); the cut of the garment follows the material's name, so each cloth looks like
// itself. Returns the id to build, which is `id` itself when nothing depends on the material.
std::string MeshVariantFor(std::string_view id, std::string_view materialName);

// Where a drop of dew sits on a leaf mesh, in its units (any other id gets the normal leaf's spot).
Vec3 LeafDewSpot(std::string_view leafMesh);

// Where a hamster of the given rank (0 = winner) stands on the "ranking_tower" mesh, in its units.
Vec3 RankingTowerPlace(int rank);

}  // namespace munch
