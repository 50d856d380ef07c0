// SPDX-License-Identifier: GPL-3.0-or-later
// PNG files of the adapter's pictures: 8-bit indexed with the DAC as palette, or 24-bit RGB, written
// only as regular files (output_file.h: a link is followed, a device, FIFO or folder refused), through a
// new file beside the name that is renamed over it once written whole: a picture that cannot be written
// leaves the path as it was. The reason is the operating system's (a full disk, a folder without write
// permission) or libpng's, once.
#pragma once

#include <cstdint>
#include <string>

#include "platform/display.h"

// width x height palette indices, row-major, top row first. Each 6-bit DAC component v is written as
// (v << 2) | (v >> 4). Returns "" when written, otherwise why not ("No space left on device").
std::string WriteIndexedPng(const std::string& path, int width, int height, const uint8_t* pixels,
                            const DacPalette& palette);
// width x height pixels 0xAARRGGBB (alpha ignored), row-major, top row first.
std::string WriteRgbPng(const std::string& path, int width, int height, const uint32_t* argb);
