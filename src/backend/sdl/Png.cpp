/*
 * Encodes RGBA pixels into PNG bytes in memory and, for a file, writes those bytes out afterwards.
 * Both entry points check the size with Fits before the encoder reads the pixels, and the encoder
 * delivers its output through Append. Since encoding comes before opening, a failed encode leaves
 * a file already at the path untouched.
 */
#include "backend/sdl/Png.h"

#include <cstdio>
#include <limits>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace munch {

namespace {

bool Fits(int width, int height, const std::vector<std::uint8_t>& rgba) {
    if (width <= 0 || height <= 0) return false;
    // The encoder counts bytes in an int.
    const auto stride = static_cast<std::size_t>(width) * 4;
    // Divides instead of multiplying, so the test itself cannot overflow: 20000 × 30000 has a
    // stride of 80000 against a limit of 71582 and is refused.
    if (stride > static_cast<std::size_t>(std::numeric_limits<int>::max()) / static_cast<std::size_t>(height))
        return false;
    return rgba.size() >= stride * static_cast<std::size_t>(height);
}

// context is the vector EncodePng passes in; the bytes are copied into it.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> png;
    if (!Fits(width, height, rgba)) return png;
    // A partial result is dropped, so an empty vector is the one sign of failure.
    if (stbi_write_png_to_func(Append, &png, width, height, 4, rgba.data(), width * 4) == 0) png.clear();
    return png;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error) {
    // Checked here as well as in EncodePng, so that bad dimensions get their own message.
    if (!Fits(width, height, rgba)) {
        error = "no pixels to write";
        return false;
    }
    const std::vector<std::uint8_t> png = EncodePng(width, height, rgba);
    if (png.empty()) {
        error = "cannot encode " + path;
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    const bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose comes first so the file is closed even after a short write. Buffered bytes may reach
    // the disk only then, so its result counts too.
    if (std::fclose(file) != 0 || !ok) {
        std::remove(path.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace munch
