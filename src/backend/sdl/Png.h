// Screenshots as PNG files, through stb_image_write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace munch {

// Writes width × height RGBA pixels, rows from the top. False with a reason when there are not that
// many pixels or the file cannot be written; a file that could not be written whole is removed.
bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error);

// The same PNG as bytes in memory; empty when the pixels do not fill width × height.
std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba);

}  // namespace munch
