// The game's sprites, drawn by code and looked up by the ids images name: shapes and painted pictures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Assets.h"

namespace munch {

// False for an id the game has no sprite for; the renderer then draws a plain rectangle, which is
// also what an image with no sprite shows.
bool DescribeSprite(std::string_view id, SpriteInfo& out);

// Paints a Picture sprite into size × size RGBA pixels, straight alpha, rows from the top. False for
// ids that are not pictures.
bool PaintSprite(std::string_view id, int size, std::vector<std::uint8_t>& rgba);

// Every id DescribeSprite knows, for the renderer's atlas and for tests.
const std::vector<std::string>& KnownSpriteIds();

}  // namespace munch
