// The game's procedural meshes, built in code and looked up by the ids the content's renderers name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Assets.h"
#include "platform/Math.h"

namespace munch {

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
