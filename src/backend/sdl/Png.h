// A small PNG writer (filtered rows, deflate with fixed codes), so screenshots need no image library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace munch {

// Writes width × height RGBA pixels, rows from the top. False with a reason when the file cannot be
// written.
bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error);

// The same PNG as bytes in memory.
std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba);

}  // namespace munch
