// The meshes and sprites a renderer is handed: plain data it draws without knowing the game, and the
// source the game supplies them from, looked up by the ids its renderers and images name.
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

enum class SpriteShape : std::uint8_t {
    Solid,        // the image's whole rectangle
    RoundedRect,  // a rectangle with round corners
    Circle,       // the ellipse filling the rectangle
    Picture,      // a painted bitmap stretched over the rectangle
};

struct SpriteInfo {
    SpriteShape shape = SpriteShape::Solid;
    // RoundedRect: the corner radius as a share of the rectangle's shorter side (0.5 makes a pill).
    float cornerRadius = 0.0f;
    // Picture: the bitmap's side, in pixels.
    int pictureSize = 0;
};

// Where a renderer gets what it draws. Every lookup may fail: an unknown id is drawn as nothing (a
// mesh) or as a plain rectangle (a sprite), never as a fault.
class AssetSource {
public:
    virtual ~AssetSource() = default;

    // False for an id there is no mesh for; `out` is then left empty.
    virtual bool BuildMesh(std::string_view id, MeshData& out) const = 0;
    // The coarser version of a mesh to draw where it is small on screen, or an empty string.
    virtual std::string DistantMeshFor(std::string_view id) const = 0;
    // The mesh to build for a renderer naming `id` while wearing the material named `materialName`
    // (`id` itself when nothing depends on the material).
    virtual std::string MeshVariantFor(std::string_view id, std::string_view materialName) const = 0;
    // Every mesh id BuildMesh knows, distant versions and variants included: what can be built ahead.
    virtual const std::vector<std::string>& MeshIds() const = 0;

    // False for an id there is no sprite for.
    virtual bool DescribeSprite(std::string_view id, SpriteInfo& out) const = 0;
    // Paints a Picture sprite into size × size RGBA pixels, straight alpha, rows from the top. False
    // for ids that are not pictures.
    virtual bool PaintSprite(std::string_view id, int size, std::vector<std::uint8_t>& rgba) const = 0;
    // Every sprite id DescribeSprite knows.
    virtual const std::vector<std::string>& SpriteIds() const = 0;
};

}  // namespace munch
