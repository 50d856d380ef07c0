// PNG output through libpng. Errors are reported by libpng through longjmp; every path closes the file.
#include "introtool/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "monitor/monitor_image.h"

namespace {

// Writes the rows with the header already configured by `configure`; false on any failure.
template <typename Configure>
bool WritePng(const std::string& path, int height, const std::vector<png_bytep>& rows, Configure configure) {
  if (height <= 0) return false;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    configure(png, info);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace

bool WriteIndexedPng(const std::string& path, int width, int height, const uint8_t* pixels,
                     const DacPalette& palette) {
  if (width <= 0 || pixels == nullptr) return false;
  std::vector<png_bytep> rows;
  for (int y = 0; y < height; ++y)
    rows.push_back(const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width));
  png_color colours[kPaletteEntries];
  for (int i = 0; i < kPaletteEntries; ++i) {
    colours[i] = png_color{WidenDacComponent(palette[i].red), WidenDacComponent(palette[i].green),
                           WidenDacComponent(palette[i].blue)};
  }
  return WritePng(path, height, rows, [&](png_structp png, png_infop info) {
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, kPaletteEntries);
  });
}

bool WriteRgbPng(const std::string& path, int width, int height, const uint32_t* argb) {
  if (width <= 0 || height <= 0 || argb == nullptr) return false;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    rgb[3 * i] = static_cast<uint8_t>(argb[i] >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(argb[i] >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(argb[i]);
  }
  std::vector<png_bytep> rows;
  for (int y = 0; y < height; ++y) rows.push_back(rgb.data() + static_cast<size_t>(y) * width * 3);
  return WritePng(path, height, rows, [&](png_structp png, png_infop info) {
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
  });
}
