// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/png_reader.h"

#include <csetjmp>
#include <cstdio>

// Decodes a PNG with libpng into memory of its own, and returns the default DecodedPng when the
// file cannot be opened.
DecodedPng ReadIndexedPng(const std::filesystem::path& path) {
  DecodedPng out;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here with a non-zero value, which skips the reading
  // and goes on to the clean-up below.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.bit_depth = png_get_bit_depth(png, info);
    out.colour_type = png_get_color_type(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    // The palette is copied because libpng's pointer belongs to info, which is destroyed before
    // the return.
    if (png_get_PLTE(png, info, &colours, &count) != 0) out.palette.assign(colours, colours + count);
    // Rows as stored (one byte a pixel for the 8-bit indexed files; three for RGB).
    const size_t row_bytes = png_get_rowbytes(png, info);
    out.pixels.resize(row_bytes * static_cast<size_t>(out.height));
    for (int y = 0; y < out.height; ++y) png_read_row(png, out.pixels.data() + row_bytes * y, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return out;
}
