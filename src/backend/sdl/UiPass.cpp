/*
 * Turns canvases into batches of coloured quads and draws them, flat on the screen or as panels in
 * the world. DrawScreen and DrawWorld describe each canvas with a Placement and call Visit, which
 * walks its objects and hands images, sliders and texts to the functions that add their quads
 * through AddQuad. Quads gather in vertices_ and batches_, shared by the whole pass, until Flush
 * uploads and draws them in order and empties both. Init comes first, and BeginFrame supplies the
 * button tints before a frame's canvases are drawn.
 */
#include "backend/sdl/UiPass.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <glm/gtc/matrix_transform.hpp>

#include "backend/Backend.h"
#include "platform/Rendering.h"
#include "platform/SceneObject.h"

namespace munch {

namespace {

// Shapes the UI shader draws: 0 the whole quad, 1 a rounded rectangle, 2 an ellipse, 3 a picture
// from the sprite atlas, 4 a glyph from the glyph atlas.
constexpr float kModeSolid = 0.0f, kModeRounded = 1.0f, kModeEllipse = 2.0f, kModePicture = 3.0f,
                kModeGlyph = 4.0f;

const char* kVertexShader = R"(#version 300 es
precision highp float;
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec2 a_local;
layout(location = 3) in vec2 a_half;
layout(location = 4) in vec2 a_shape;  // corner radius, mode
layout(location = 5) in vec4 a_color;
uniform mat4 u_matrix;
out vec2 v_uv;
out vec2 v_local;
flat out vec2 v_half;
flat out vec2 v_shape;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_local = a_local;
    v_half = a_half;
    v_shape = a_shape;
    v_color = a_color;
    gl_Position = u_matrix * vec4(a_position, 1.0);
}
)";

// Compiled twice: plain, and with HOLE for the stencil holes, which drop the pixels their shape does not
// cover. Only the holes may discard: a shader that can discard makes the driver test the stencil after
// shading instead of before, and the cover around a hole is as large as the screen.
const char* kFragmentShader = R"(
precision highp float;
in vec2 v_uv;
in vec2 v_local;
flat in vec2 v_half;
flat in vec2 v_shape;
in vec4 v_color;
uniform sampler2D u_sprites;
uniform sampler2D u_glyphs;
out vec4 o_color;

float Coverage(float d) {
    float w = max(fwidth(d), 1e-4);
    return clamp(0.5 - d / w, 0.0, 1.0);
}

void main() {
    int mode = int(v_shape.y + 0.5);
    vec4 color = v_color;
    float a = 1.0;
    if (mode == 1) {
        float r = min(v_shape.x, min(v_half.x, v_half.y));
        vec2 q = abs(v_local) - v_half + vec2(r);
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
        a = Coverage(d);
    } else if (mode == 2) {
        vec2 p = v_local / max(v_half, vec2(1e-4));
        float d = (length(p) - 1.0) * min(v_half.x, v_half.y);
        a = Coverage(d);
    } else if (mode == 3) {
        vec4 t = texture(u_sprites, v_uv);  // premultiplied
        float alpha = t.a * color.a;
#ifdef HOLE
        if (alpha < 0.5) discard;
#endif
        o_color = vec4(t.rgb * color.rgb * color.a, alpha);
        return;
    } else if (mode == 4) {
        a = texture(u_glyphs, v_uv).r;
    }
    float alpha = color.a * a;
#ifdef HOLE
    if (a < 0.5) discard;
#endif
    o_color = vec4(color.rgb * alpha, alpha);
}
)";

// 2048 / 256 gives 8 cells a row and 64 in all; Sprite falls back to plain rectangles for pictures
// beyond that.
constexpr int kAtlasSize = 2048;
constexpr int kCell = 256;
// Clear texels around each picture, so that filtering at its edge blends into nothing rather than
// into the neighbouring cell. It leaves 256 - 2 * 4 = 248 texels a side for the picture itself.
constexpr int kCellPadding = 4;
constexpr bool PowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}
static_assert(PowerOfTwo(kCell) && PowerOfTwo(kAtlasSize) && kAtlasSize >= kCell,
              "cells halve down to a texel each");

int Levels(int size) {
    int levels = 1;
    while (size > 1) size /= 2, ++levels;
    return levels;
}

// One mip level from the one above it (premultiplied RGBA, `width` × `height` texels, both even or 1):
// each texel the mean of the 2 × 2 it covers, as the driver's own mipmapping filters them.
std::vector<std::uint8_t> HalveRgba(const std::vector<std::uint8_t>& above, int width, int height) {
    const int w = std::max(width / 2, 1), h = std::max(height / 2, 1);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    auto at = [&](int x, int y, int k) {
        x = std::min(x, width - 1), y = std::min(y, height - 1);
        return static_cast<unsigned>(above[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                            static_cast<std::size_t>(x)) *
                                               4 +
                                           static_cast<std::size_t>(k)]);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k) {
                const unsigned sum = at(2 * x, 2 * y, k) + at(2 * x + 1, 2 * y, k) + at(2 * x, 2 * y + 1, k) +
                                     at(2 * x + 1, 2 * y + 1, k);
                // Adding 2 before dividing by 4 rounds to the nearest value: a sum of 255 gives
                // 64, where plain division would give 63.
                out[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                     static_cast<std::size_t>(x)) *
                        4 +
                    static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((sum + 2) / 4);
            }
    return out;
}

std::uint8_t Byte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Splits UTF-8 into code points. The lead byte tells how many bytes follow, and each of those adds
// six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9. A byte that cannot start a
// character gives U+FFFD, and the index moves on by at least one byte each round, so the loop ends
// for any input.
std::vector<std::uint32_t> DecodeUtf8(const std::string& s) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = 0xFFFD;
        std::size_t extra = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6) {
            cp = c & 0x1Fu;
            extra = 1;
        } else if ((c >> 4) == 0xE) {
            cp = c & 0x0Fu;
            extra = 2;
        } else if ((c >> 3) == 0x1E) {
            cp = c & 0x07u;
            extra = 3;
        }
        ++i;
        for (std::size_t k = 0; k < extra && i < s.size(); ++k, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3Fu);
        out.push_back(cp);
    }
    return out;
}

// Raster sizes are rounded so a label growing or a camera moving does not fill the atlas with
// near-identical sizes.
int RasterSize(float pixels) {
    // Up to 40 pixels a size is kept; above that it goes to a multiple of 4, so 41 becomes 40 and
    // 42 becomes 44. AddText scales the quads to make up the difference.
    int px = static_cast<int>(std::lround(pixels));
    if (px > 40) px = (px + 2) / 4 * 4;
    return std::clamp(px, 6, 160);
}

}  // namespace

UiPass::~UiPass() {
    for (const Shader* shader : {&plain_, &hole_})
        if (shader->program) glDeleteProgram(shader->program);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (spriteTexture_) glDeleteTextures(1, &spriteTexture_);
}

bool UiPass::Init(std::string& error, gl::StateCache* state) {
    state_ = state ? state : &ownState_;
    const std::string plain = std::string("#version 300 es\n") + kFragmentShader;
    const std::string hole = std::string("#version 300 es\n#define HOLE 1\n") + kFragmentShader;
    for (auto [shader, source] : {std::pair{&plain_, &plain}, std::pair{&hole_, &hole}}) {
        shader->program = gl::BuildProgram(kVertexShader, source->c_str(), error);
        if (!shader->program) return false;
        shader->matrix = gl::Uniform(shader->program, "u_matrix");
        glUseProgram(shader->program);
        // Samplers keep their unit numbers with the program, so setting them once is enough. Flush
        // has to bind the sprite atlas to unit 0 and the glyph atlas to unit 1 to match.
        glUniform1i(gl::Uniform(shader->program, "u_sprites"), 0);
        glUniform1i(gl::Uniform(shader->program, "u_glyphs"), 1);
    }
    glUseProgram(0);
    if (!glyphs_.Init(error)) return false;

    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    gl::Attribute(0, 3, GL_FLOAT, GL_FALSE, stride, offsetof(Vertex, x));
    gl::Attribute(1, 2, GL_FLOAT, GL_FALSE, stride, offsetof(Vertex, u));
    gl::Attribute(2, 2, GL_FLOAT, GL_FALSE, stride, offsetof(Vertex, lx));
    gl::Attribute(3, 2, GL_FLOAT, GL_FALSE, stride, offsetof(Vertex, hw));
    gl::Attribute(4, 2, GL_FLOAT, GL_FALSE, stride, offsetof(Vertex, radius));
    gl::Attribute(5, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, offsetof(Vertex, r));
    glBindVertexArray(0);

    // The mip levels are filled here, on the CPU, as each picture is painted. glGenerateMipmap draws
    // into the atlas, and from then on llvmpipe stops at the first use of the atlas in every frame to
    // let its rasteriser finish what was drawn before: about 1-2 ms of a race frame.
    glGenTextures(1, &spriteTexture_);
    glBindTexture(GL_TEXTURE_2D, spriteTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int levels = Levels(kAtlasSize);
    glTexStorage2D(GL_TEXTURE_2D, levels, GL_RGBA8, kAtlasSize, kAtlasSize);
    // Storage from glTexStorage2D starts with undefined contents, so every level is zeroed;
    // otherwise cells not yet painted could show up through filtering. The buffer sized for the
    // largest level serves the smaller ones too.
    const std::vector<std::uint8_t> clear(static_cast<std::size_t>(kAtlasSize) * kAtlasSize * 4, 0);
    for (int level = 0, size = kAtlasSize; level < levels; ++level, size = std::max(size / 2, 1))
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, clear.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const int perRow = kAtlasSize / kCell;
    cellTexels_.assign(static_cast<std::size_t>(perRow) * static_cast<std::size_t>(perRow) * 4, 0);
    return true;
}

// Swaps instead of copying, so the caller gets the previous map back and has to clear it before
// filling it again. AddImage looks tints up by the image's address.
void UiPass::BeginFrame(std::unordered_map<const Image*, Color>& tints) {
    tints_.swap(tints);
    glyphs_.BeginFrame();
}

// Returns the cached entry of a sprite, looking it up and, for a picture, painting it on the first
// request. Failures are cached like successes, so an unknown name is reported once and a picture
// that could not be painted is not tried again.
const UiPass::SpriteEntry& UiPass::Sprite(const std::string& id) {
    if (const auto it = sprites_.find(id); it != sprites_.end()) return it->second;
    SpriteEntry& entry = sprites_[id];
    const AssetSource* assets = ProvidedAssets();
    entry.known = assets && assets->DescribeSprite(id, entry.info);
    if (!entry.known && !id.empty())
        std::fprintf(stderr, "munch-lanes: no sprite named \"%s\"; drawing a plain rectangle\n", id.c_str());
    if (entry.info.shape != SpriteShape::Picture) return entry;
    // Pictures are painted the first time they are shown, into the next free cell of the atlas.
    const int perRow = kAtlasSize / kCell;
    if (nextCell_ >= perRow * perRow) {
        entry.info.shape = SpriteShape::Solid;
        return entry;
    }
    const int side = kCell - 2 * kCellPadding;
    std::vector<std::uint8_t> rgba;
    if (!assets->PaintSprite(id, side, rgba)) {
        entry.info.shape = SpriteShape::Solid;
        return entry;
    }
    // Colour is multiplied by alpha, with rounding: 200 at alpha 200 gives (40000 + 127) / 255 =
    // 157. The shader and the blend function expect this form, and it keeps the colour of
    // transparent texels out of the mip averages.
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        for (std::size_t k = 0; k < 3; ++k)
            rgba[i + k] =
                static_cast<std::uint8_t>((static_cast<unsigned>(rgba[i + k]) * rgba[i + 3] + 127u) / 255u);
    // Cells fill from left to right, row by row: cell 10 is column 2 of row 1, so its picture
    // starts at texel (2 * 256 + 4, 256 + 4) = (516, 260).
    const int column = nextCell_ % perRow, row = nextCell_ / perRow;
    const int cx = column * kCell + kCellPadding;
    const int cy = row * kCell + kCellPadding;
    ++nextCell_;
    // The bind below goes straight to GL, so the cache has to be told, or the next Flush could
    // skip a bind it needs.
    state_->TextureBoundElsewhere();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, spriteTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The whole cell with its clear border, then its mip levels: a cell halves within itself down to
    // one texel, since cells are aligned to their power-of-two size.
    std::vector<std::uint8_t> cell(static_cast<std::size_t>(kCell) * kCell * 4, 0);
    for (int y = 0; y < side; ++y)
        std::copy_n(rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(side) * 4,
                    static_cast<std::size_t>(side) * 4,
                    cell.data() + (static_cast<std::size_t>(y + kCellPadding) * kCell + kCellPadding) * 4);
    int level = 0;
    // Level 0 takes the 256-texel cell, level 1 its 128-texel half, and so on to a single texel at
    // level 8. The offset at a level is the cell's column and row times its size there.
    for (int size = kCell;; size /= 2, ++level) {
        glTexSubImage2D(GL_TEXTURE_2D, level, column * size, row * size, size, size, GL_RGBA,
                        GL_UNSIGNED_BYTE, cell.data());
        if (size == 1) break;
        cell = HalveRgba(cell, size, size);
    }
    // Below that the cells share texels: those levels come from every cell's last texel.
    std::copy_n(cell.data(), 4,
                cellTexels_.data() + (static_cast<std::size_t>(row) * static_cast<std::size_t>(perRow) +
                                      static_cast<std::size_t>(column)) *
                                         4);
    std::vector<std::uint8_t> shared = cellTexels_;
    // Carries on from level 8, where the atlas is 8 by 8 texels with one per cell, to levels 9, 10
    // and 11 at sizes 4, 2 and 1. They are uploaded whole, as a texel there mixes several cells.
    for (int size = perRow; size > 1;) {
        shared = HalveRgba(shared, size, size);
        size /= 2;
        glTexSubImage2D(GL_TEXTURE_2D, ++level, 0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, shared.data());
    }
    const float s = 1.0f / static_cast<float>(kAtlasSize);
    entry.u0 = static_cast<float>(cx) * s;
    entry.v0 = static_cast<float>(cy) * s;
    entry.u1 = static_cast<float>(cx + side) * s;
    entry.v1 = static_cast<float>(cy + side) * s;
    return entry;
}

// Maps a point in canvas units to the space of the matrix given to Flush: pixels on the screen,
// world units otherwise. In the world the canvas is centred on its object, so x = 30 on a canvas
// 100 wide becomes -20, or 20 when mirrored, before toWorld applies.
Vec3 UiPass::Place(Vec2 p, const Placement& placement) const {
    if (!placement.world) return Vec3(p * placement.scale, 0.0f);
    float x = p.x - placement.size.x * 0.5f;
    if (placement.mirror) x = -x;
    return Vec3(placement.toWorld * Vec4(x, p.y - placement.size.y * 0.5f, 0.0f, 1.0f));
}

// Appends a rectangle as two triangles, to the last batch if its stencil setting matches and to a
// new one otherwise. The order of adding is the order of drawing, which blending depends on.
void UiPass::AddQuad(const Rect& rect, const Placement& placement, float mode, float radius, Vec4 uv,
                     Color color, Stencil stencil, int bit) {
    if (rect.size.x <= 0.0f || rect.size.y <= 0.0f) return;
    // Half size and radius are in pixels on the screen and in canvas units in the world. The
    // shader divides its distance to the edge by how fast that changes per pixel, so edges stay
    // about a pixel soft in both.
    const float unit = placement.world ? 1.0f : placement.scale;
    const Vec2 half = rect.size * 0.5f * unit;
    const std::uint8_t r = Byte(color.x), g = Byte(color.y), b = Byte(color.z), a = Byte(color.w);
    // Texture rows run from the top of the picture, the quad's corners from the bottom.
    const Vec2 corners[4] = {rect.min, {rect.max().x, rect.min.y}, rect.max(), {rect.min.x, rect.max().y}};
    const Vec2 uvs[4] = {{uv.x, uv.w}, {uv.z, uv.w}, {uv.z, uv.y}, {uv.x, uv.y}};
    const Vec2 local[4] = {-half, {half.x, -half.y}, half, {-half.x, half.y}};
    Vertex quad[4];
    for (int i = 0; i < 4; ++i) {
        const Vec3 p = Place(corners[i], placement);
        quad[i] = Vertex{p.x,    p.y,           p.z,  uvs[i].x, uvs[i].y, local[i].x, local[i].y, half.x,
                         half.y, radius * unit, mode, r,        g,        b,          a};
    }
    // Without the stencil the mask bit means nothing: those quads share a batch whatever their bits.
    if (batches_.empty() || batches_.back().stencil != stencil ||
        (stencil != Stencil::None && batches_.back().bit != bit))
        batches_.push_back(Batch{static_cast<GLint>(vertices_.size()), 0, stencil, bit});
    for (int i : {0, 1, 2, 0, 2, 3}) vertices_.push_back(quad[i]);
    batches_.back().count += 6;
}

// Draws an image as the shape its sprite calls for, in the product of its own, its material's and
// its button's colours. A hole has to be visited before the covers of its mask group, as the
// stencil marks and openBits_ affect later quads only.
void UiPass::AddImage(Image& image, const Rect& rect, const Placement& placement) {
    if (!image.enabled) return;
    const std::shared_ptr<Material> material = image.MaterialForRendering();
    const bool hole = image.maskRole == MaskRole::MaskHole;
    const bool outside =
        image.maskRole == MaskRole::OutsideMask || (material && material->GetInt("_StencilComp", 0) == 6);
    Color color = image.color;
    if (material) color *= material->color;
    if (const auto it = tints_.find(&image); it != tints_.end()) color *= it->second;
    // The mask group picks one of eight stencil bits: group 3 uses the value 8, and group 9 wraps
    // round to share group 1's value, 2.
    const int bit = 1 << (image.maskGroup & 7);
    Stencil stencil = Stencil::None;
    if (!placement.world) {
        if (hole)
            stencil = Stencil::WriteHole;
        else if (outside)
            stencil = Stencil::OutsideHole;
    } else if (hole) {
        return;
    }
    // A hole is kept even when transparent, because it writes the stencil and no colour.
    if (stencil != Stencil::WriteHole && color.w <= 0.0f) return;
    // Once a hole spans the whole screen, the covers of its group hide nothing: neither is drawn.
    if (stencil == Stencil::OutsideHole && (openBits_ & bit)) return;
    const SpriteEntry& sprite = Sprite(image.sprite);
    if (stencil == Stencil::WriteHole && HoleCoversScreen(sprite.info.shape, rect, placement)) {
        openBits_ |= bit;
        return;
    }
    const float shortSide = std::min(rect.size.x, rect.size.y);
    switch (sprite.info.shape) {
        case SpriteShape::Solid:
            AddQuad(rect, placement, kModeSolid, 0.0f, Vec4(0.0f), color, stencil, bit);
            break;
        case SpriteShape::RoundedRect:
            AddQuad(rect, placement, kModeRounded, sprite.info.cornerRadius * shortSide, Vec4(0.0f), color,
                    stencil, bit);
            break;
        case SpriteShape::Circle:
            AddQuad(rect, placement, kModeEllipse, 0.0f, Vec4(0.0f), color, stencil, bit);
            break;
        case SpriteShape::Picture:
            AddQuad(rect, placement, kModePicture, 0.0f, Vec4(sprite.u0, sprite.v0, sprite.u1, sprite.v1),
                    color, stencil, bit);
            break;
    }
}

// Testing the four screen corners is enough, since a rectangle or an ellipse that holds them holds
// everything between. A false answer just means the hole is drawn as usual. On a 1000 by 600
// screen the corners are about 583 pixels from the centre: a centred circle of radius 600 passes,
// and one of 584 fails because the margin leaves it 582.5.
bool UiPass::HoleCoversScreen(SpriteShape shape, const Rect& rect, const Placement& placement) const {
    if (placement.world || screen_.x <= 0.0f || screen_.y <= 0.0f) return false;
    const Vec2 min = rect.min * placement.scale, max = rect.max() * placement.scale;
    const Vec2 centre = (min + max) * 0.5f, half = (max - min) * 0.5f;
    // A pixel and a half inside the edge, where the shape's smoothed border starts.
    const float margin = 1.5f;
    if (half.x <= margin || half.y <= margin) return false;
    const Vec2 corners[4] = {{0.0f, 0.0f}, {screen_.x, 0.0f}, {0.0f, screen_.y}, screen_};
    for (const Vec2& corner : corners) {
        const Vec2 d = glm::abs(corner - centre);
        if (shape == SpriteShape::Circle) {
            const Vec2 q = d / (half - Vec2(margin));
            if (glm::dot(q, q) > 1.0f) return false;
        } else if (shape == SpriteShape::Solid) {
            if (d.x > half.x - margin || d.y > half.y - margin) return false;
        } else {
            return false;  // rounded corners and pictures: drawn as they are
        }
    }
    return true;
}

void UiPass::AddSlider(const Slider& slider, const Rect& rect, const Placement& placement) {
    const float pill = std::min(rect.size.x, rect.size.y) * 0.5f;
    AddQuad(rect, placement, kModeRounded, pill, Vec4(0.0f), slider.backgroundColor);
    const float fill = std::clamp(slider.normalizedValue(), 0.0f, 1.0f) * rect.size.x;
    if (fill <= 0.0f) return;
    // Inset a little so the bar sits inside its track.
    const float inset = std::min(rect.size.y * 0.12f, 6.0f);
    // At half value a slider of 200 by 20 has a fill of 100 and an inset of 2.4, so its bar is
    // 95.2 by 15.2. A value so low that the insets use up the fill, such as 0.02 here, draws no
    // bar.
    Rect filled{rect.min + Vec2(inset),
                Vec2(std::max(fill - 2.0f * inset, 0.0f), rect.size.y - 2.0f * inset)};
    if (filled.size.x <= 0.0f) return;
    AddQuad(filled, placement, kModeRounded, std::min(filled.size.x, filled.size.y) * 0.5f, Vec4(0.0f),
            slider.fillColor);
}

void UiPass::AddText(const Text& text, const Rect& rect, const Placement& placement) {
    if (!text.enabled || text.text.empty() || text.color.w <= 0.0f || text.fontSize <= 0) return;
    // Layout happens in canvas units; the glyphs are rasterised at the size they cover on screen.
    const float fontUnits = static_cast<float>(text.fontSize);
    const int raster = RasterSize(fontUnits * placement.textDensity);
    // At size 30 with a density of 2 the glyphs are rasterised at 60 pixels and k is 0.5, which
    // brings their measurements back to canvas units. Rounding in RasterSize changes k to match,
    // so the label keeps its size.
    const float k = fontUnits / static_cast<float>(raster);  // canvas units per raster pixel
    const float lineHeight = glyphs_.LineHeight(raster) * k;
    const std::vector<std::uint32_t> codepoints = DecodeUtf8(text.text);

    // Break into lines at newlines and, where a word would run past the rectangle, at spaces.
    struct Line {
        std::size_t begin, end;
        float width;
    };
    std::vector<Line> lines;
    // Adds up kerning and advance the same way as the drawing loop further down; the two have to
    // stay alike, or centred and right-aligned lines drift.
    auto measure = [&](std::size_t begin, std::size_t end) {
        float w = 0.0f;
        std::uint32_t previous = 0;
        for (std::size_t i = begin; i < end; ++i) {
            if (previous) w += glyphs_.Kerning(previous, codepoints[i], raster) * k;
            w += glyphs_.Get(codepoints[i], raster).advance * k;
            previous = codepoints[i];
        }
        return w;
    };
    std::size_t lineStart = 0;
    std::size_t lastSpace = std::string::npos;
    // Runs one step past the last code point, so that the final line is added too.
    for (std::size_t i = 0; i <= codepoints.size(); ++i) {
        if (i == codepoints.size() || codepoints[i] == '\n') {
            lines.push_back({lineStart, i, measure(lineStart, i)});
            lineStart = i + 1;
            lastSpace = std::string::npos;
            continue;
        }
        if (codepoints[i] == ' ') lastSpace = i;
        // Once the text up to this character is too wide, the line ends at its last space, which
        // is dropped. A word with no earlier space on its line is not split and runs past the
        // edge. A rectangle without width turns wrapping off.
        if (rect.size.x > 0.0f && lastSpace != std::string::npos && lastSpace > lineStart &&
            measure(lineStart, i + 1) > rect.size.x) {
            lines.push_back({lineStart, lastSpace, measure(lineStart, lastSpace)});
            lineStart = lastSpace + 1;
            lastSpace = std::string::npos;
        }
    }

    const int align = static_cast<int>(text.alignment);
    // The alignment counts through a grid of three by three: 5 gives column 2 and row 1, right and
    // middle.
    const int column = align % 3;  // left, centre, right
    const int row = align / 3;     // upper, middle, lower
    const float blockHeight = lineHeight * static_cast<float>(lines.size());
    // Starts inside out, so that a label with no inked glyph leaves min above max and its ink
    // stays empty.
    Vec2 inkMin{1e30f}, inkMax{-1e30f};
    float top = rect.max().y;
    if (row == 1) top = rect.center().y + blockHeight * 0.5f;
    if (row == 2) top = rect.min.y + blockHeight;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const Line& line = lines[l];
        float x = rect.min.x;
        if (column == 1) x = rect.center().x - line.width * 0.5f;
        if (column == 2) x = rect.max().x - line.width;
        const float lineTop = top - lineHeight * static_cast<float>(l);
        std::uint32_t previous = 0;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            const std::uint32_t cp = codepoints[i];
            if (previous) x += glyphs_.Kerning(previous, cp, raster) * k;
            const GlyphAtlas::Glyph& g = glyphs_.Get(cp, raster);
            if (g.hasInk) {
                // Glyph offsets run down from the top of the line while canvas y runs up, so the
                // box's lower edge is the line's top less the offset and the height.
                const Rect box{{x + g.x * k, lineTop - (g.y + g.height) * k}, {g.width * k, g.height * k}};
                AddQuad(box, placement, kModeGlyph, 0.0f, Vec4(g.u0, g.v0, g.u1, g.v1), text.color);
                if (textLog_) {
                    inkMin = glm::min(inkMin, box.min);
                    inkMax = glm::max(inkMax, box.max());
                }
            }
            x += g.advance * k;
            previous = cp;
        }
    }
    if (textLog_ && !placement.world) {
        DrawnText drawn;
        drawn.text = &text;
        drawn.box = Rect{rect.min * placement.scale, rect.size * placement.scale};
        if (inkMin.x <= inkMax.x)
            drawn.ink = Rect{inkMin * placement.scale, (inkMax - inkMin) * placement.scale};
        textLog_->push_back(drawn);
    }
}

// Adds an object's graphics and then its children's, so children are painted over their parent. An
// object without a UIRect draws nothing itself, but its children are still visited.
void UiPass::Visit(const SceneObject& object, bool root, const Placement& placement) {
    if (!object.activeSelf()) return;
    // A nested canvas is drawn in its own turn, by its own sorting order.
    if (!root && object.GetComponent<Canvas>()) return;
    if (const UIRect* rectComponent = object.GetComponent<UIRect>()) {
        const Rect rect = rectComponent->ComputeRect();
        for (const auto& component : object.components()) {
            if (auto* image = dynamic_cast<Image*>(component.get()))
                AddImage(*image, rect, placement);
            else if (const auto* slider = dynamic_cast<const Slider*>(component.get()))
                AddSlider(*slider, rect, placement);
            else if (const auto* text = dynamic_cast<const Text*>(component.get()))
                AddText(*text, rect, placement);
        }
    }
    for (const auto& child : object.node().childObjects()) Visit(*child, false, placement);
}

// Sends the gathered quads in one upload and draws them with one call per batch. The depth state
// is left to the caller, while the stencil test, stencil mask and colour writing are reset at the
// end.
void UiPass::Flush(const Mat4& matrix, Counter& counter) {
    if (vertices_.empty()) return;
    gl::StateCache& state = *state_;
    // New glyphs were uploaded through texture unit 0 since the last flush.
    if (glyphs_.uploads() != glyphUploadsSeen_) {
        state.TextureBoundElsewhere();
        glyphUploadsSeen_ = glyphs_.uploads();
    }
    const Shader* current = nullptr;
    // The matrix is a uniform of each program, so it is sent again when the batches switch
    // shaders. Starting with no current shader makes the first batch send this flush's matrix.
    auto use = [&](const Shader& shader) {
        if (current == &shader) return;
        current = &shader;
        state.Program(shader.program);
        glUniformMatrix4fv(shader.matrix, 1, GL_FALSE, &matrix[0][0]);
    };
    state.Texture(0, spriteTexture_);
    state.Texture(1, glyphs_.texture());
    state.VertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const auto bytes = static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex));
    gl::StreamUpload(GL_ARRAY_BUFFER, bytes, bytes, vertices_.data());
    counter.uploadBytes += static_cast<int>(bytes);
    state.Blend(true);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (const Batch& batch : batches_) {
        switch (batch.stencil) {
            case Stencil::None:
                state.StencilTest(false);
                state.ColorWrite(true);
                use(plain_);
                break;
            case Stencil::WriteHole:
                // The hole marks its pixels and shows nothing itself.
                state.StencilTest(true);
                // The write mask limits the replacement to this group's bit, so holes of different
                // groups can overlap without wiping each other's marks.
                glStencilMask(static_cast<GLuint>(batch.bit));
                glStencilFunc(GL_ALWAYS, batch.bit, 0xFF);
                glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
                state.ColorWrite(false);
                use(hole_);
                break;
            case Stencil::OutsideHole:
                state.StencilTest(true);
                glStencilMask(0);
                // Passes where the group's bit is still clear. With the bit value 2, a pixel
                // holding 3 compares 2 with 2 and is hidden, and one holding 1 compares 2 with 0
                // and is drawn.
                glStencilFunc(GL_NOTEQUAL, batch.bit, static_cast<GLuint>(batch.bit));
                glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
                state.ColorWrite(true);
                use(plain_);
                break;
        }
        glDrawArrays(GL_TRIANGLES, batch.first, batch.count);
        ++counter.drawCalls;
    }
    counter.quads += static_cast<int>(vertices_.size() / 6);
    state.StencilTest(false);
    // A later glClear of the stencil obeys this mask, so leaving it at 0 or at one bit would keep
    // old marks alive.
    glStencilMask(0xFF);
    state.ColorWrite(true);
    vertices_.clear();
    batches_.clear();
}

// Has the driver meet both programs in the states they are used in, with three quads whose corners
// coincide and so cover no pixel. The 18 vertices have to match the three batch ranges of 6. It
// overwrites both lists, so it must not run between adding quads and flushing them.
void UiPass::WarmPrograms(bool world) {
    vertices_.assign(18, Vertex{});
    batches_ = {Batch{0, 6, Stencil::None, 0}, Batch{6, 6, Stencil::WriteHole, 1},
                Batch{12, 6, Stencil::OutsideHole, 1}};
    state_->DepthTest(world);
    state_->DepthWrite(false);
    Counter ignored;
    Flush(Mat4(1.0f), ignored);
}

// Visits the canvases in the order given, so later ones lie over earlier ones, and draws them in
// one Flush. The open mask bits start afresh, since a hole that covered the screen last time may
// have shrunk. The stencil has to be clear beforehand, as nothing here clears it.
void UiPass::DrawScreen(const std::vector<Canvas*>& canvases, int width, int height, Counter& counter) {
    openBits_ = 0;
    if (textLog_) textLog_->clear();
    screen_ = Vec2(static_cast<float>(width), static_cast<float>(height));
    for (Canvas* canvas : canvases) {
        Placement placement;
        placement.scale = canvas->ScaleFactor();
        placement.textDensity = placement.scale;
        placement.size = canvas->CanvasSize();
        Visit(canvas->sceneObject(), true, placement);
    }
    state_->DepthTest(false);
    state_->DepthWrite(false);
    // One unit is one pixel with the origin at the bottom left, which matches what Place returns
    // for the screen.
    const Mat4 ortho =
        glm::ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1.0f, 1.0f);
    Flush(ortho, counter);
}

void UiPass::DrawWorld(const std::vector<std::pair<Canvas*, Mat4>>& canvases, const WorldView& view,
                       Counter& counter) {
    for (const auto& [canvas, world] : canvases) {
        Placement placement;
        placement.world = true;
        placement.toWorld = world;
        placement.size = canvas->CanvasSize();
        const Vec3 origin{world[3]};
        const Vec3 forward = glm::normalize(Vec3(world[2]));
        const float unitsPerCanvasUnit = glm::length(Vec3(world[0]));
        // Depth along the view direction, kept at 0.1 or more so that a panel beside or behind the
        // camera does not give a zero or negative divisor.
        const float distance = std::max(glm::dot(origin - view.cameraPosition, view.cameraForward), 0.1f);
        // Gives screen pixels per canvas unit: with 0.01 world units per canvas unit, a
        // pixelsPerUnit of 800 and a distance of 4 it is 2, so text of size 30 is rasterised at 60
        // pixels.
        placement.textDensity = std::max(unitsPerCanvasUnit * view.pixelsPerUnit / distance, 0.05f);
        // A panel is read from the side its forward points away from; seen from the other side it
        // is laid out mirrored, so the platform displays read right whichever way they are turned.
        placement.mirror = glm::dot(forward, view.cameraForward) < 0.0f;
        Visit(canvas->sceneObject(), true, placement);
    }
    // Panels hide behind nearer meshes but write no depth, so where they overlap each other the
    // order of the list decides.
    state_->DepthTest(true);
    state_->DepthWrite(false);
    Flush(view.viewProjection, counter);
}

}  // namespace munch
