// SPDX-License-Identifier: GPL-3.0-or-later
// Reading back the PNG files that the tools write: the rows as stored (colour indices for an indexed
// PNG, one byte each; red, green, blue bytes for an RGB one), the palette as 8-bit components.
#pragma once

#include <png.h>

#include <filesystem>
#include <vector>

struct DecodedPng {
  int width = 0;
  int height = 0;
  int bit_depth = 0;
  int colour_type = -1;  // -1 when the file could not be read
  std::vector<uint8_t> pixels;
  std::vector<png_color> palette;
};

DecodedPng ReadIndexedPng(const std::filesystem::path& path);
