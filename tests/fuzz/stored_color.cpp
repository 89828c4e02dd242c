// Fuzzes the stored colour: the strict Base64 decoder on any text, the encoder on any bytes, and the
// colour block reader on whatever a damaged preference file could hold. A stored colour that cannot be
// read must give transparent black, never a crash, a read past the block, or a made-up colour.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "wardrobe/StoredColor.h"

namespace {

using munch::Color;
using munch::StoredColor;

const char* const kKey = "ClothColor";
// A default no reader could produce by accident, so seeing it means the key was taken for absent.
const Color kDefault{0.25f, -7.0f, 3.5f, 42.0f};
const Color kTransparentBlack{0.0f, 0.0f, 0.0f, 0.0f};

// Kept for the whole run: the colour reader goes through the running engine's preference store.
munch::Engine& TheEngine() {
    static munch::Engine* engine = new munch::Engine();
    return *engine;
}

// Bitwise, so that NaN payloads and the sign of zero count too.
bool SameBits(const Color& a, const Color& b) {
    for (int i = 0; i < 4; ++i) {
        if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i])) return false;
    }
    return true;
}

float FloatAt(const std::vector<unsigned char>& block, std::size_t at) {
    uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(block[at + i]) << (8 * i);
    return std::bit_cast<float>(bits);
}

std::size_t Padding(const std::string& text) {
    std::size_t n = 0;
    while (n < text.size() && text[text.size() - 1 - n] == '=') ++n;
    return n;
}

void CheckDecoder(const std::string& text) {
    const std::optional<std::vector<unsigned char>> decoded = StoredColor::Base64Decode(text);
    if (!decoded) return;
    FUZZ_CHECK(text.size() % 4 == 0, "decoded text that is not whole quads");
    FUZZ_CHECK(Padding(text) <= 2, "decoded more than two padding characters");
    FUZZ_CHECK(decoded->size() == text.size() / 4 * 3 - Padding(text), "wrong decoded length");
    // Whatever was accepted must encode to text that decodes to the same bytes.
    FUZZ_CHECK(StoredColor::Base64Decode(StoredColor::Base64Encode(*decoded)) == decoded, "round trip");
}

void CheckEncoder(const std::vector<unsigned char>& bytes) {
    const std::string encoded = StoredColor::Base64Encode(bytes);
    FUZZ_CHECK(encoded.size() == (bytes.size() + 2) / 3 * 4, "wrong encoded length");
    FUZZ_CHECK(StoredColor::Base64Decode(encoded) == bytes, "encoded bytes do not decode back");
}

// Reads `stored` through the preference store: either the four floats of a tag-0 block or transparent
// black, and never the default, since the key is there.
void CheckReader(munch::PreferenceStore& prefs, const std::string& stored) {
    if (!prefs.SetString(kKey, stored)) return;  // not UTF-8: the store refuses it, nothing to read
    const Color read = StoredColor::Get(kKey, kDefault);
    const std::optional<std::vector<unsigned char>> block = StoredColor::Base64Decode(stored);
    const bool wellFormed = block && block->size() >= 17 && (block->size() - 1) % 4 == 0 && (*block)[0] == 0;
    if (wellFormed) {
        const Color expected{FloatAt(*block, 1), FloatAt(*block, 5), FloatAt(*block, 9), FloatAt(*block, 13)};
        FUZZ_CHECK(SameBits(read, expected), "a well-formed block read as another colour");
    } else {
        FUZZ_CHECK(SameBits(read, kTransparentBlack), "an unreadable block gave a colour: " + stored);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    munch::fuzz::KeepMessageChannel();
    TheEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    munch::PreferenceStore& prefs = TheEngine().prefs();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<unsigned char> bytes(data, data + size);

    CheckDecoder(text);
    CheckEncoder(bytes);
    // The input as the stored text itself, and as the block behind valid Base64.
    CheckReader(prefs, text);
    CheckReader(prefs, StoredColor::Base64Encode(bytes));

    // Any colour written is read back bit for bit.
    if (size >= 16) {
        Color color;
        for (int i = 0; i < 4; ++i) {
            uint32_t bits = 0;
            std::memcpy(&bits, data + 4 * i, 4);
            color[i] = std::bit_cast<float>(bits);
        }
        FUZZ_CHECK(StoredColor::Set(kKey, color), "the store refused an encoded colour");
        FUZZ_CHECK(SameBits(StoredColor::Get(kKey, kDefault), color),
                   "a stored colour read back differently");
    }

    // A key holding an int is as unreadable as a damaged string; an absent key gives the default.
    prefs.SetInt(kKey, static_cast<int32_t>(size));
    FUZZ_CHECK(SameBits(StoredColor::Get(kKey, kDefault), kTransparentBlack), "an int read as a colour");
    prefs.DeleteKey(kKey);
    FUZZ_CHECK(SameBits(StoredColor::Get(kKey, kDefault), kDefault),
               "an absent key did not give the default");
    return 0;
}
