/*
 * Puts the free functions that build meshes and paint sprites behind the AssetSource interface, so
 * callers need only one object. Each override forwards its arguments and result unchanged, and the
 * class adds no state.
 */
#include "content/GameAssets.h"

#include "content/Meshes.h"
#include "content/Sprites.h"

namespace munch {

namespace {

class ProceduralAssets final : public AssetSource {
public:
    // The munch:: prefix is needed: unqualified, the name would find this member first and call
    // itself without end.
    bool BuildMesh(std::string_view id, MeshData& out) const override { return munch::BuildMesh(id, out); }
    std::string DistantMeshFor(std::string_view id) const override { return munch::DistantMeshFor(id); }
    std::string MeshVariantFor(std::string_view id, std::string_view materialName) const override {
        return munch::MeshVariantFor(id, materialName);
    }
    const std::vector<std::string>& MeshIds() const override { return KnownMeshIds(); }
    bool DescribeSprite(std::string_view id, SpriteInfo& out) const override {
        return munch::DescribeSprite(id, out);
    }
    bool PaintSprite(std::string_view id, int size, std::vector<std::uint8_t>& rgba) const override {
        return munch::PaintSprite(id, size, rgba);
    }
    const std::vector<std::string>& SpriteIds() const override { return KnownSpriteIds(); }
};

}  // namespace

const AssetSource& GameAssets() {
    // Constructed on the first call, so it doesn't depend on initialisation order between source
    // files.
    static const ProceduralAssets assets;
    return assets;
}

}  // namespace munch
