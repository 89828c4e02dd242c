/*
 * Rasterises glyphs on first use, packs their ink into one single-channel texture and remembers
 * where each landed. Init finds the font files, starts SDL_ttf and makes the texture, and must
 * succeed before the rest is used. Get then looks a glyph up by size and codepoint, draws it with
 * a font from Font, and asks Place for a slot to upload into. BeginFrame belongs before a frame's
 * first Get, since emptying the atlas makes earlier texture coordinates stale. Fonts stay open per
 * pixel size until the destructor.
 */
#include "backend/sdl/GlyphAtlas.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace munch {

namespace {

// The rounded face of the game's UI first, then the fonts every Debian desktop has.
const char* const kFontCandidates[] = {
    "/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};
const char* const kFallbackCandidates[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

// The error_code overload keeps an unreadable path from throwing; it simply counts as not found.
// The result is empty when nothing on the list exists.
std::string FirstExisting(const char* const* list, std::size_t count) {
    std::error_code ec;
    for (std::size_t i = 0; i < count; ++i)
        if (std::filesystem::is_regular_file(list[i], ec)) return list[i];
    return {};
}

// Clear texels around each glyph's ink, on every side.
constexpr int kPadding = 2;

}  // namespace

// Fonts are closed before TTF_Quit shuts their library down, and TTF_Quit runs only if Init got as
// far as starting it. Deleting the texture needs its GL context to be current.
GlyphAtlas::~GlyphAtlas() {
    for (auto& [size, font] : fonts_) TTF_CloseFont(font);
    for (auto& [size, font] : fallbacks_) TTF_CloseFont(font);
    if (texture_) glDeleteTextures(1, &texture_);
    if (ttfStarted_) TTF_Quit();
}

bool GlyphAtlas::Init(std::string& error) {
    // A custom path is taken unchecked and skips the candidate list; a bad one shows up when the
    // font is opened at the end of Init.
    if (const char* custom = std::getenv("MUNCH_FONT"); custom && *custom) fontPath_ = custom;
    if (fontPath_.empty()) fontPath_ = FirstExisting(kFontCandidates, std::size(kFontCandidates));
    fallbackPath_ = FirstExisting(kFallbackCandidates, std::size(kFallbackCandidates));
    if (fontPath_.empty()) {
        error = "no font found (install fonts-quicksand or fonts-dejavu-core)";
        return false;
    }
    if (TTF_Init() != 0) {
        error = std::string("SDL_ttf: ") + TTF_GetError();
        return false;
    }
    ttfStarted_ = true;
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    std::vector<std::uint8_t> zero(static_cast<std::size_t>(kSize * kSize), 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kSize, kSize, 0, GL_RED, GL_UNSIGNED_BYTE, zero.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Opening one size now reports a bad font file here instead of as missing text later. The font
    // stays cached for size 32.
    if (!Font(32, false)) {
        error = "cannot open font " + fontPath_ + ": " + TTF_GetError();
        return false;
    }
    return true;
}

// A failed open is cached as null too, so a bad path costs one attempt per size and not one per
// glyph.
TTF_Font* GlyphAtlas::Font(int pixels, bool fallback) {
    auto& cache = fallback ? fallbacks_ : fonts_;
    if (const auto it = cache.find(pixels); it != cache.end()) return it->second;
    const std::string& path = fallback ? fallbackPath_ : fontPath_;
    TTF_Font* font = path.empty() ? nullptr : TTF_OpenFont(path.c_str(), pixels);
    if (font) TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    cache[pixels] = font;
    return font;
}

// Forgets the glyphs and restarts the shelves, but leaves the texels as they are. References
// returned by Get dangle after this.
void GlyphAtlas::Clear() {
    glyphs_.clear();
    shelfX_ = shelfY_ = shelfHeight_ = 0;
}

void GlyphAtlas::BeginFrame() {
    // The limit is 768 of 1024 rows, which leaves the rest for glyphs first met during the frame.
    if (shelfY_ > kSize * 3 / 4) Clear();
}

// Slots fill a shelf from left to right, and the shelf grows to its tallest slot. With shelfX_ at
// 1010, a slot 20 wide would end at 1030, past 1024, so it starts a new shelf at x 0, just below
// the current one. On failure x and y are left untouched.
bool GlyphAtlas::Place(int w, int h, int& x, int& y) {
    if (w > kSize || h > kSize) return false;
    if (shelfX_ + w > kSize) {
        shelfY_ += shelfHeight_;
        shelfX_ = 0;
        shelfHeight_ = 0;
    }
    if (shelfY_ + h > kSize) return false;
    x = shelfX_;
    y = shelfY_;
    shelfX_ += w;
    shelfHeight_ = std::max(shelfHeight_, h);
    return true;
}

const GlyphAtlas::Glyph& GlyphAtlas::Get(std::uint32_t codepoint, int pixels) {
    // The size fills the upper 32 bits and the codepoint the lower, so the same letter at two
    // sizes gets two entries.
    const std::uint64_t key = (static_cast<std::uint64_t>(pixels) << 32) | codepoint;
    if (const auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    // The entry exists before any drawing, so a glyph that fails on the way stays cached without
    // ink and is not tried again until the atlas is emptied. Map nodes do not move, so the
    // reference survives later insertions.
    Glyph& glyph = glyphs_[key];
    TTF_Font* font = Font(pixels, false);
    // The fallback takes over only when it really has the glyph; otherwise the main font keeps it.
    if (font && !TTF_GlyphIsProvided32(font, codepoint)) {
        if (TTF_Font* other = Font(pixels, true); other && TTF_GlyphIsProvided32(other, codepoint))
            font = other;
    }
    if (!font) return glyph;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (TTF_GlyphMetrics32(font, codepoint, &minx, &maxx, &miny, &maxy, &advance) == 0)
        glyph.advance = static_cast<float>(advance);
    if (codepoint == ' ' || codepoint == '\t') return glyph;
    SDL_Surface* rendered = TTF_RenderGlyph32_Blended(font, codepoint, SDL_Color{255, 255, 255, 255});
    if (!rendered) return glyph;
    // RGBA32 fixes the byte order in memory, so alpha is the fourth byte on any machine.
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(rendered);
    if (!surface) return glyph;
    // Only the inked part goes into the atlas.
    const auto* pixelsIn = static_cast<const std::uint8_t*>(surface->pixels);
    // The box starts inside out: a glyph with no visible texel leaves x1 at -1, fails the test
    // below and gets no slot.
    int x0 = surface->w, y0 = surface->h, x1 = -1, y1 = -1;
    for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x)
            if (pixelsIn[y * surface->pitch + x * 4 + 3] > 0) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 >= x0 && y1 >= y0) {
        const int w = x1 - x0 + 1, h = y1 - y0 + 1;
        // Each glyph goes up inside a clear border of its own. Emptying the atlas leaves the old glyphs'
        // texels where they were, and the filter reaches a texel past the ink's edge: without the border,
        // a glyph placed over old ones shows their ink as lines and dots along its box.
        const int slotW = w + 2 * kPadding, slotH = h + 2 * kPadding;
        int sx = 0, sy = 0;
        if (Place(slotW, slotH, sx, sy)) {
            // Ink of 10 by 12 gets a slot of 14 by 16, with its first texel at (2, 2).
            std::vector<std::uint8_t> alpha(static_cast<std::size_t>(slotW * slotH), 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    alpha[static_cast<std::size_t>((y + kPadding) * slotW + x + kPadding)] =
                        pixelsIn[(y + y0) * surface->pitch + (x + x0) * 4 + 3];
            ++uploads_;
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, texture_);
            // Rows are slotW bytes long with no filler; the default alignment of 4 would misread
            // widths such as 15.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, sx, sy, slotW, slotH, GL_RED, GL_UNSIGNED_BYTE, alpha.data());
            // The coordinates cover the ink without its border: a slot at x 100 gives u0 = 102 /
            // 1024.
            const int ax = sx + kPadding, ay = sy + kPadding;
            const float s = 1.0f / static_cast<float>(kSize);
            glyph.u0 = static_cast<float>(ax) * s;
            glyph.v0 = static_cast<float>(ay) * s;
            glyph.u1 = static_cast<float>(ax + w) * s;
            glyph.v1 = static_cast<float>(ay + h) * s;
            // SDL_ttf shifts a glyph that reaches left of the pen right by that much.
            glyph.x = static_cast<float>(x0 + std::min(minx, 0));
            glyph.y = static_cast<float>(y0);
            glyph.width = static_cast<float>(w);
            glyph.height = static_cast<float>(h);
            glyph.hasInk = true;
        }
    }
    SDL_FreeSurface(surface);
    return glyph;
}

// Without a font the pixel size stands in, so lines still advance.
float GlyphAtlas::LineHeight(int pixels) {
    TTF_Font* font = Font(pixels, false);
    return font ? static_cast<float>(TTF_FontLineSkip(font)) : static_cast<float>(pixels);
}

float GlyphAtlas::Kerning(std::uint32_t previous, std::uint32_t codepoint, int pixels) {
    TTF_Font* font = Font(pixels, false);
    return font ? static_cast<float>(TTF_GetFontKerningSizeGlyphs32(font, previous, codepoint)) : 0.0f;
}

}  // namespace munch
