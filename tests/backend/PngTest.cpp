// Screenshot files: what the game writes decodes as a PNG with the very pixels it was given, a frame
// of the race among them; pixels that do not fill the picture, or a folder that cannot be written, give
// a reason and leave no file behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/OffscreenSkip.h"
#include "support/ScratchDir.h"
#include "support/ScreenRace.h"

#ifdef MUNCH_HAVE_WINDOW
#include "backend/sdl/Offscreen.h"
#include "backend/sdl/Png.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#endif

namespace munch {
namespace {

#ifdef MUNCH_HAVE_WINDOW

struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// Through an independent PNG reader: a wrong checksum, length or filter fails here.
Decoded Decode(const std::vector<std::uint8_t>& png) {
    Decoded d;
    int channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &d.width, &d.height, &channels, 4);
    if (!pixels) return d;
    d.rgba.assign(pixels,
                  pixels + static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height) * 4);
    stbi_image_free(pixels);
    return d;
}

std::vector<std::uint8_t> Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pictures that exercise different row filters and matches: one pixel, noise in an odd width, a flat
// run longer than a match can be, a gradient, see-through alpha.
std::vector<std::uint8_t> Picture(const std::string& kind, int width, int height) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                     static_cast<std::size_t>(x)) *
                                    4];
            state = state * 1664525u + 1013904223u;
            if (kind == "noise") {
                for (int c = 0; c < 4; ++c) p[c] = static_cast<std::uint8_t>(state >> (8 * c));
            } else if (kind == "flat") {
                p[0] = 90, p[1] = 180, p[2] = 250, p[3] = 255;
            } else if (kind == "gradient") {
                p[0] = static_cast<std::uint8_t>(x * 255 / width),
                p[1] = static_cast<std::uint8_t>(y * 255 / height);
                p[2] = static_cast<std::uint8_t>((x + y) & 0xFF), p[3] = 255;
            } else {
                p[0] = 200, p[1] = 10, p[2] = 60, p[3] = static_cast<std::uint8_t>(x * 37);
            }
        }
    return rgba;
}

TEST(Png, DecodesToThePixelsItWasGiven) {
    struct Case {
        const char* kind;
        int width, height;
    };
    for (const Case& c : {Case{"noise", 1, 1}, Case{"noise", 7, 3}, Case{"flat", 300, 40},
                          Case{"gradient", 64, 48}, Case{"alpha", 9, 5}}) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::vector<std::uint8_t> pixels = Picture(c.kind, c.width, c.height);
        const Decoded d = Decode(EncodePng(c.width, c.height, pixels));
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_TRUE(d.rgba == pixels);
    }
    // A flat picture is stored in far fewer bytes than its pixels.
    EXPECT_LT(EncodePng(300, 40, Picture("flat", 300, 40)).size(), 300u * 40u * 4u / 20u);
}

TEST(Png, RefusesPixelsThatDoNotFillThePicture) {
    testing::ScratchDir dir("png");
    struct Case {
        int width, height;
        std::size_t bytes;
    };
    for (const Case& c : {Case{0, 4, 64}, Case{4, 0, 64}, Case{-2, 3, 64}, Case{4, 4, 63}, Case{4, 4, 0},
                          Case{1 << 16, 1 << 16, 64}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", " +
                     std::to_string(c.bytes) + " bytes");
        const std::vector<std::uint8_t> pixels(c.bytes, 7);
        EXPECT_TRUE(EncodePng(c.width, c.height, pixels).empty());
        std::string error;
        const auto path = dir / "short.png";
        EXPECT_FALSE(WritePng(path.string(), c.width, c.height, pixels, error));
        EXPECT_EQ(error, "no pixels to write");
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST(Png, NamesTheFileItCannotWrite) {
    testing::ScratchDir dir("png");
    const std::string path = (dir / "no-such-folder" / "shot.png").string();
    std::string error;
    EXPECT_FALSE(WritePng(path, 2, 2, Picture("noise", 2, 2), error));
    EXPECT_EQ(error, "cannot write " + path);
}

TEST(Png, ARaceScreenshotHoldsTheFrameAsDrawn) {
    MUNCH_SKIP_WITHOUT_OFFSCREEN();
    testing::ScreenRace race({});
    for (int i = 0; i < 90; ++i) race.Frame();
    constexpr int kWidth = 270, kHeight = 480;
    std::vector<std::uint8_t> frame;
    std::string error;
    ASSERT_TRUE(RenderFrameToPixels(race.engine(), kWidth, kHeight, frame, error)) << error;
    for (std::size_t i = 3; i < frame.size(); i += 4) frame[i] = 255;

    testing::ScratchDir dir("png");
    const auto path = dir / "race.png";
    ASSERT_TRUE(RenderScreenshot(race.engine(), path.string(), kWidth, kHeight, error)) << error;
    const Decoded d = Decode(Slurp(path));
    ASSERT_EQ(d.width, kWidth);
    ASSERT_EQ(d.height, kHeight);
    EXPECT_TRUE(d.rgba == frame);
}

#endif

}  // namespace
}  // namespace munch
