// Colours in the preference store: Base64 of a tagged block of four little-endian floats.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Math.h"

namespace munch {

class StoredColor {
public:
    // The Base64 text stored for `color`: 24 characters for the 17-byte block.
    static std::string Encode(const Color& color);
    // Reads `key`; absent: `defaultColor`; corrupt: transparent black and one error log entry.
    static Color Get(const std::string& key, const Color& defaultColor);
    // Stores `color` under `key`; false when the store refused the write.
    static bool Set(const std::string& key, const Color& color);

    // Standard alphabet with "=" padding and no line breaks.
    static std::string Base64Encode(const std::vector<unsigned char>& bytes);
    // Strict: anything but whole padded quads of the standard alphabet is refused.
    static std::optional<std::vector<unsigned char>> Base64Decode(const std::string& text);
};

}  // namespace munch
