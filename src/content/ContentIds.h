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
inline constexpr const char* kRankingTower = "ranking_tower";

// Sprites, drawn by code as well.
inline constexpr const char* kSpriteButtonLeft = "button_left";
inline constexpr const char* kSpriteButtonRight = "button_right";
inline constexpr const char* kSpritePanel = "panel_rounded";
inline constexpr const char* kSpriteCircle = "circle";
inline constexpr const char* kSpriteSolid = "solid";
// The tags by the player's hamster: a rounded label with a point underneath, or on top.
inline constexpr const char* kSpriteYouTag = "you_tag";
inline constexpr const char* kSpriteYouTagUp = "you_tag_up";

// The screens' icons and pictures; Sprites.cpp draws each under the same name.
inline constexpr const char* kSpriteRoundedRect = "rounded_rect";
inline constexpr const char* kSpritePill = "pill";
inline constexpr const char* kSpriteBar = "bar";
inline constexpr const char* kSpriteCoin = "coin";
inline constexpr const char* kSpriteGear = "gear";
inline constexpr const char* kSpriteSoundOn = "sound_on";
inline constexpr const char* kSpriteVibrationOn = "vibration_on";
inline constexpr const char* kSpriteCross = "cross";
inline constexpr const char* kSpriteRetry = "retry";
inline constexpr const char* kSpriteHome = "home";
inline constexpr const char* kSpriteNext = "next";
inline constexpr const char* kSpritePlay = "play";
inline constexpr const char* kSpriteTrophy = "trophy";
inline constexpr const char* kSpriteShirt = "shirt";
inline constexpr const char* kSpriteHandTap = "hand_tap";
inline constexpr const char* kSpriteLevelComplete = "level_complete";
inline constexpr const char* kSpriteLevelInProgress = "level_inprogress";
inline constexpr const char* kSpriteLevelLocked = "level_locked";
inline constexpr const char* kSpriteFaceHappy = "face_happy";
inline constexpr const char* kSpriteFaceWink = "face_wink";
inline constexpr const char* kSpriteFaceEating = "face_eating";
inline constexpr const char* kSpriteFaceSurprised = "face_surprised";
inline constexpr const char* kSpriteFaceSad = "face_sad";
inline constexpr const char* kSpriteFaceTeary = "face_teary";

}  // namespace munch::ids
