#include "content/ContentBuilders.h"

namespace munch {

namespace {
std::shared_ptr<Material> Make(const char* name, Color color, ShaderKind kind = ShaderKind::Standard) {
    return std::make_shared<Material>(name, color, kind);
}
}  // namespace

Palette MakePalette() {
    Palette p;
    p.leafNormal = Make("Leaf Fresh", {0.3f, 0.72f, 0.2f, 1.0f}, ShaderKind::Leaf);
    p.leafBoost = Make("Leaf Golden", {1.0f, 0.8f, 0.12f, 1.0f}, ShaderKind::Leaf);
    p.leafStun = Make("Leaf Withered", {0.5f, 0.24f, 0.62f, 1.0f}, ShaderKind::Leaf);
    p.leafDew = Make("Dew", {0.85f, 0.95f, 1.0f, 0.7f}, ShaderKind::Glow);
    p.vineStem = Make("Vine Stem", {0.24f, 0.5f, 0.2f, 1.0f});
    p.cheeks = Make("Cheeks", {0.98f, 0.72f, 0.7f, 1.0f}, ShaderKind::Fur);
    p.platform = Make("Platform Wood", {0.72f, 0.52f, 0.33f, 1.0f});
    p.ground = Make("Meadow", {0.55f, 0.8f, 0.42f, 1.0f});
    // Slot 0 is the fur everywhere; 1 is the lighter fur a cloth leaves showing (the wardrobe's body
    // material table picks between them by the cloth worn).
    p.bodies = {Make("Fur Golden", {0.93f, 0.66f, 0.35f, 1.0f}, ShaderKind::Fur),
                Make("Fur Cream", {0.99f, 0.92f, 0.8f, 1.0f}, ShaderKind::Fur),
                Make("Fur Cocoa", {0.55f, 0.36f, 0.22f, 1.0f}, ShaderKind::Fur)};
    // The wardrobe recognises the bare choice by "No Cloths" in its name and never tints it.
    p.cloths = {
        Make("No Cloths", {1.0f, 1.0f, 1.0f, 0.0f}), Make("Cloth Overalls", {0.3f, 0.45f, 0.8f, 1.0f}),
        Make("Cloth Hoodie", {0.9f, 0.4f, 0.35f, 1.0f}), Make("Cloth Sweater", {0.95f, 0.85f, 0.4f, 1.0f}),
        Make("Cloth Raincoat", {1.0f, 0.9f, 0.1f, 1.0f})};
    p.hats = {Make("Hat Cap", {0.2f, 0.5f, 0.9f, 1.0f}), Make("Hat Crown", {1.0f, 0.84f, 0.2f, 1.0f}),
              Make("Hat Flower", {1.0f, 0.55f, 0.75f, 1.0f}), Make("Hat Beanie", {0.4f, 0.75f, 0.5f, 1.0f})};
    return p;
}

}  // namespace munch
