// The game's sprites, drawn by code and looked up by the ids images name: shapes and painted pictures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace munch {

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

// False for an id the game has no sprite for; the renderer then draws a plain rectangle, which is
// also what an image with no sprite shows.
bool DescribeSprite(std::string_view id, SpriteInfo& out);

// Paints a Picture sprite into size × size RGBA pixels, straight alpha, rows from the top. False for
// ids that are not pictures.
bool PaintSprite(std::string_view id, int size, std::vector<std::uint8_t>& rgba);

// Every id DescribeSprite knows, for the renderer's atlas and for tests.
const std::vector<std::string>& KnownSpriteIds();

}  // namespace munch
