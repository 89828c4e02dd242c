// The names of the procedural meshes and sprites the content asks the renderer for.
#pragma once

namespace munch::ids {

// Meshes: the backend's renderer builds each of these in code; nothing is loaded from files.
inline constexpr const char* kHamsterBody = "hamster_body";
inline constexpr const char* kHamsterCheeks = "hamster_cheeks";
inline constexpr const char* kHamsterCloth = "hamster_cloth";
inline constexpr const char* kHatCap = "hat_cap";
inline constexpr const char* kHatCrown = "hat_crown";
inline constexpr const char* kHatFlower = "hat_flower";
inline constexpr const char* kHatBeanie = "hat_beanie";
inline constexpr const char* kVineStem = "vine_stem";
inline constexpr const char* kLeafNormal = "leaf_normal";
inline constexpr const char* kLeafBoost = "leaf_boost";
inline constexpr const char* kLeafStun = "leaf_stun";
inline constexpr const char* kLeafDew = "leaf_dew";
inline constexpr const char* kPlatform = "platform";
inline constexpr const char* kGround = "ground";

// Sprites, drawn by code as well.
inline constexpr const char* kSpriteButtonLeft = "button_left";
inline constexpr const char* kSpriteButtonRight = "button_right";
inline constexpr const char* kSpritePanel = "panel_rounded";
inline constexpr const char* kSpriteCircle = "circle";
inline constexpr const char* kSpriteSolid = "solid";

}  // namespace munch::ids
