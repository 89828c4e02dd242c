// Glyphs rasterised by SDL2_ttf at the sizes the UI asks for, packed into one texture for batching.
#pragma once

#include <SDL2/SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "backend/sdl/GlCommon.h"

namespace munch {

class GlyphAtlas {
public:
    struct Glyph {
        // Texture coordinates of the glyph's ink.
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        // The ink's box in pixels from the pen position (x) and the line's top (y, downwards).
        float x = 0, y = 0, width = 0, height = 0;
        float advance = 0;
        bool hasInk = false;
    };

    GlyphAtlas() = default;
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;
    ~GlyphAtlas();

    // Needs a current GL context. Fails when no usable font file is installed.
    bool Init(std::string& error);
    // Empties the atlas when it is nearly full, so a frame never runs out of room half way.
    void BeginFrame();

    // Sizes are pixels per em, rounded by the caller to keep the number of sizes small.
    const Glyph& Get(std::uint32_t codepoint, int pixels);
    float LineHeight(int pixels);
    float Kerning(std::uint32_t previous, std::uint32_t codepoint, int pixels);

    GLuint texture() const { return texture_; }
    // Counts the uploads into the texture (each binds it to the active texture unit).
    int uploads() const { return uploads_; }
    int size() const { return kSize; }
    const std::string& fontPath() const { return fontPath_; }

private:
    static constexpr int kSize = 1024;
    TTF_Font* Font(int pixels, bool fallback);
    bool Place(int w, int h, int& x, int& y);
    void Clear();

    std::string fontPath_, fallbackPath_;
    std::map<int, TTF_Font*> fonts_, fallbacks_;
    std::map<std::uint64_t, Glyph> glyphs_;
    GLuint texture_ = 0;
    int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
    bool ttfStarted_ = false;
    int uploads_ = 0;
};

}  // namespace munch
