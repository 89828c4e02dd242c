/*
 * Checks the text form in which a colour is kept in prefs: a tag byte, then each float as four
 * little-endian bytes, all written as padded Base64. Set and Get are tried against the engine's
 * prefs, with the raw entry read or planted directly to pin the exact text and to feed in damaged
 * ones. The Base64 functions are also tested alone, on each tail length and on malformed text.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "wardrobe/StoredColor.h"

using namespace munch;

namespace {

// The two blacks differ only in alpha, which lets a test tell the caller's default from the result
// for an unreadable entry.
const Color kOpaqueBlack{0.0f, 0.0f, 0.0f, 1.0f};
const Color kTransparentBlack{0.0f, 0.0f, 0.0f, 0.0f};

// Builds a block without StoredColor::Encode, so a test can choose a wrong tag or a wrong number
// of floats. Each float goes out lowest byte first: 0.5f has the bits 0x3F000000 and becomes 00 00
// 00 3F.
std::vector<unsigned char> Block(unsigned char tag, std::vector<float> floats) {
    std::vector<unsigned char> out{tag};
    for (float f : floats) {
        const auto bits = std::bit_cast<uint32_t>(f);
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(bits >> shift));
    }
    return out;
}

class StoredColorTest : public ::testing::Test {
protected:
    // StoredColor is called without an engine, yet its writes show up in this engine's prefs, so
    // one has to exist during each test.
    Engine engine;
};

TEST_F(StoredColorTest, WritesTheTaggedLittleEndianBlockAsPaddedBase64) {
    const Color color{1.0f, 0.5f, 0.0f, 1.0f};
    // One tag byte and four floats make 17 bytes. Base64 turns them into six groups of four
    // characters, the last one padded with a single "=".
    EXPECT_EQ(StoredColor::Encode(color), "AAAAgD8AAAA/AAAAAAAAgD8=");
    const auto block = StoredColor::Base64Decode("AAAAgD8AAAA/AAAAAAAAgD8=");
    ASSERT_TRUE(block);
    EXPECT_EQ(*block, (std::vector<unsigned char>{0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F, 0x00,
                                                  0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F}));

    ASSERT_TRUE(StoredColor::Set("ClothColor", color));
    EXPECT_EQ(engine.prefs().GetString("ClothColor"), "AAAAgD8AAAA/AAAAAAAAgD8=");
    EXPECT_EQ(StoredColor::Get("ClothColor", kOpaqueBlack), color);
}

TEST_F(StoredColorTest, ReadingGivesTheDefaultWhenAbsentAndTransparentBlackWhenUnreadable) {
    struct Case {
        const char* name;
        bool store;
        std::string text;
        Color expected;
        std::string log;
    };
    const std::string corrupt = "Corrupt preference file for ClothColor\n";
    // The default is returned only when the key is absent. Two floats after the tag are too few
    // but log nothing, and a fifth float is ignored. The 16-byte block leaves 15 bytes after its
    // tag, not a whole number of floats, and is logged as corrupt. The misplaced padding has a
    // valid length of 8, so the position of "=" alone makes it fail.
    const Case cases[] = {
        {"absent", false, "", kOpaqueBlack, ""},
        {"five floats keep the first four", true,
         StoredColor::Base64Encode(Block(0, {0.1f, 0.2f, 0.3f, 0.4f, 9.0f})), Color{0.1f, 0.2f, 0.3f, 0.4f},
         ""},
        {"fewer than four floats", true, StoredColor::Base64Encode(Block(0, {0.5f, 0.5f})), kTransparentBlack,
         ""},
        {"tag 2", true, StoredColor::Base64Encode(Block(2, {1.0f, 1.0f, 1.0f, 1.0f})), kTransparentBlack,
         "ClothColor is not a Float array\n"},
        {"16 bytes", true, StoredColor::Base64Encode(std::vector<unsigned char>(16, 0)), kTransparentBlack,
         corrupt},
        {"empty text", true, "", kTransparentBlack, corrupt},
        {"not Base64", true, "not a colour!", kTransparentBlack, corrupt},
        {"misplaced padding", true, "AAAA=AAA", kTransparentBlack, corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.prefs().DeleteAll();
        if (c.store) {
            ASSERT_TRUE(engine.prefs().SetString("ClothColor", c.text));
        }
        ::testing::internal::CaptureStderr();
        const Color read = StoredColor::Get("ClothColor", kOpaqueBlack);
        // Compares all the output captured during Get, so a row with an empty log fails on any
        // message.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.log);
        EXPECT_EQ(read, c.expected);
    }

    // An int where the text should be is just as unreadable.
    engine.prefs().SetInt("ClothColor", 3);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(StoredColor::Get("ClothColor", kOpaqueBlack), kTransparentBlack);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), corrupt);
}

TEST_F(StoredColorTest, Base64RoundTripsEveryTailLengthAndRefusesMalformedText) {
    // Lengths 0 to 5 cover each remainder modulo 3 twice: no padding, two "=" for one spare byte
    // and one "=" for two.
    for (std::size_t n = 0; n <= 5; ++n) {
        std::vector<unsigned char> bytes;
        // These bytes have the top bit set, so treating them as signed would spoil the round trip.
        for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<unsigned char>(0xF0 + i));
        const std::string text = StoredColor::Base64Encode(bytes);
        EXPECT_EQ(text.size() % 4, 0u) << n;
        EXPECT_EQ(StoredColor::Base64Decode(text), bytes) << n;
    }
    // The bits split into 62, 63 and 60, which are "+", "/" and "8", so both symbols outside
    // letters and digits are covered.
    EXPECT_EQ(StoredColor::Base64Encode({0xFB, 0xFF}), "+/8=");
    // In order: a length that is no multiple of 4, padding before data, three padding signs, text
    // after the padding, a foreign character, a space and a line break.
    for (const char* bad : {"AAA", "AA=A", "A===", "AA==AAAA", "AA*A", "AA AA", "AA\nA"})
        EXPECT_FALSE(StoredColor::Base64Decode(bad)) << bad;
}

TEST_F(StoredColorTest, ARefusedWriteReportsFailureAndStoresNothing) {
    // The byte 0xFF cannot occur in valid UTF-8.
    const std::string badKey = "\xff";
    EXPECT_FALSE(StoredColor::Set(badKey, Color{1.0f}));
    EXPECT_FALSE(engine.prefs().HasKey(badKey));
}

}  // namespace
