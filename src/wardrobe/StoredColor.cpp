/*
 * Turns a Color into Base64 text and back, and keeps that text in the engine's preference store.
 * Writing packs a tag byte and four floats into a block, encodes it and hands the string to the
 * store; reading goes the other way and checks the block's length and tag before it touches a
 * float. Both directions rest on the same alphabet, tag and byte order, so changing one side alone
 * makes colours already stored unreadable.
 */
#include "wardrobe/StoredColor.h"

#include <bit>
#include <cstdint>

#include "platform/Engine.h"
#include "platform/ErrorLog.h"
#include "platform/Prefs.h"

namespace munch {

namespace {

// A character's position is its six-bit value. SextetOf is the inverse, written as ranges, so the
// two have to change together.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The block's first byte says what kind of array follows; colours are always arrays of floats.
constexpr unsigned char kFloatArrayTag = 0;
// Stands for a stored value that can't be used; an absent key gives the caller's default instead.
const Color kTransparentBlack{0.0f, 0.0f, 0.0f, 0.0f};

// Gives 26 for 'a', 52 for '0' and -1 outside the alphabet. '=' is also -1, so Base64Decode has to
// deal with padding before it calls this.
int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Byte by byte, so the stored text is the same on little- and big-endian hosts.
void AppendFloat(std::vector<unsigned char>& out, float f) {
    // Copies the exact bits, so a float comes back unchanged: 1.0f is 0x3F800000 and is appended
    // as 00 00 80 3F.
    const auto bits = std::bit_cast<uint32_t>(f);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(bits >> shift));
}

// Does not check bounds: the caller must make sure that four bytes exist from `at` on.
float ReadFloat(const std::vector<unsigned char>& in, std::size_t at) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(in[at + static_cast<std::size_t>(i)]) << (8 * i);
    return std::bit_cast<float>(bits);
}

Color Corrupt(const std::string& key) {
    LogError("Corrupt preference file for " + key);
    return kTransparentBlack;
}

}  // namespace

std::string StoredColor::Base64Encode(const std::vector<unsigned char>& bytes) {
    std::string out;
    // Rounds up to whole groups of three: 17 bytes give 19 / 3 = 6 groups, so 24 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // Zero, one or two bytes remain. A 17-byte colour block leaves two, so its text ends in a
    // single '='.
    const std::size_t left = bytes.size() - i;
    if (left == 1) {
        const uint32_t v = uint32_t{bytes[i]} << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (left == 2) {
        const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::vector<unsigned char>> StoredColor::Base64Decode(const std::string& text) {
    // Empty text passes and yields an empty block, not nullopt, so callers must check for that
    // themselves.
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<unsigned char> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t q = 0; q < text.size(); q += 4) {
        const bool last = q + 4 == text.size();
        int padding = 0;
        uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[q + k];
            int s = 0;
            if (c == '=') {
                // Padding may only close the last quad, and only its last one or two places.
                if (!last || k < 2) return std::nullopt;
                ++padding;
            } else {
                if (padding > 0) return std::nullopt;
                s = SextetOf(c);
                if (s < 0) return std::nullopt;
            }
            // Padding shifts in zeros, so v always ends up with 24 bits and the three bytes sit at
            // fixed places.
            v = (v << 6) | static_cast<uint32_t>(s);
        }
        out.push_back(static_cast<unsigned char>(v >> 16));
        if (padding < 2) out.push_back(static_cast<unsigned char>(v >> 8));
        if (padding < 1) out.push_back(static_cast<unsigned char>(v));
    }
    return out;
}

std::string StoredColor::Encode(const Color& color) {
    std::vector<unsigned char> block;
    block.reserve(17);
    block.push_back(kFloatArrayTag);
    for (int i = 0; i < 4; ++i) AppendFloat(block, color[i]);
    return Base64Encode(block);
}

Color StoredColor::Get(const std::string& key, const Color& defaultColor) {
    PreferenceStore& prefs = Engine::Get().prefs();
    if (!prefs.HasKey(key)) return defaultColor;
    // A key holding an int reads as empty text, which is as unreadable as a damaged string.
    const std::optional<std::vector<unsigned char>> block = Base64Decode(prefs.GetString(key));
    // A valid block is the tag plus whole floats: 17 bytes pass, 16 do not.
    if (!block || block->empty() || (block->size() - 1) % 4 != 0) return Corrupt(key);
    if ((*block)[0] != kFloatArrayTag) {
        LogError(key + " is not a Float array");
        return kTransparentBlack;
    }
    // The last float covers bytes 13 to 16, so the reads below need 17 bytes. Floats after the
    // fourth are ignored.
    if ((block->size() - 1) / 4 < 4) return kTransparentBlack;
    return Color{ReadFloat(*block, 1), ReadFloat(*block, 5), ReadFloat(*block, 9), ReadFloat(*block, 13)};
}

bool StoredColor::Set(const std::string& key, const Color& color) {
    return Engine::Get().prefs().SetString(key, Encode(color));
}

}  // namespace munch
