// SPDX-License-Identifier: GPL-3.0-or-later
// docpics: turns what `introtool record` wrote into the README's pictures, shown as the monitor shows
// them: a 320x200 screen PNG (a snapshot or a frame) or the text screen (text-screen.txt, in the
// console's grey on black, the cursor lit after the last character) scaled to 4:3 by the monitor's
// scaler.
//   docpics screen IN.png OUT.png [WIDTHxHEIGHT]
//   docpics text TEXT_SCREEN.txt OUT.png [WIDTHxHEIGHT]
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/monitor_image.h"
#include "platform/display.h"

namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
constexpr uint8_t kConsoleAttribute = 0x07;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // 0xFFRRGGBB, row-major
};

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Any PNG as 0xFFRRGGBB pixels; false with `error` set when it cannot be read.
bool ReadPng(const std::string& path, Image& image, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    error = png.message;
    return false;
  }
  png.format = PNG_FORMAT_BGRA;  // in memory, little-endian 0xAARRGGBB words
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.argb.assign(static_cast<size_t>(image.width) * image.height, 0);
  if (png_image_finish_read(&png, nullptr, image.argb.data(), 0, nullptr) == 0) {
    error = png.message;
    png_image_free(&png);
    return false;
  }
  for (uint32_t& pixel : image.argb) pixel |= 0xFF000000u;
  return true;
}

bool WritePng(const std::string& path, const Image& image) {
  std::vector<uint8_t> rgb(image.argb.size() * 3);
  ArgbToBytes(image.argb.data(), image.argb.size(), PixelBytes::kRgb, rgb.data());
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  const std::string partial = path + ".partial";
  if (png_image_write_to_file(&png, partial.c_str(), 0, rgb.data(), 0, nullptr) == 0) {
    std::remove(partial.c_str());
    return false;
  }
  return std::rename(partial.c_str(), path.c_str()) == 0;
}

// The text screen as the monitor shows it: each line of the file a row (longer ones cut at 80
// characters, at most 25 rows), the cursor after the last character of the last row that holds any.
bool TextScreenImage(const std::string& path, Image& image, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot be read";
    return false;
  }
  MonitorState state;
  state.mode = kModeText;
  for (TextCell& cell : state.text) cell = TextCell{' ', kConsoleAttribute};
  std::string line;
  int row = 0;
  while (row < kTextRows && std::getline(file, line)) {
    const int columns = static_cast<int>(std::min<size_t>(line.size(), kTextColumns));
    for (int column = 0; column < columns; ++column) {
      state.text[row * kTextColumns + column].ch = static_cast<uint8_t>(line[column]);
    }
    if (columns > 0) {
      state.cursor_row = row;
      state.cursor_column = std::min(columns, kTextColumns - 1);
    }
    ++row;
  }
  if (file.bad()) {
    error = "cannot be read";
    return false;
  }
  state.cursor_lit = true;
  RenderMonitorImage(state, image.argb, image.width, image.height);
  return true;
}

bool ParseSize(const std::string& text, int& width, int& height) {
  char rest = 0;
  return std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &rest) == 2 && width > 0 && height > 0 &&
         width <= 8192 && height <= 8192;
}

constexpr const char* kUsage =
    "usage: docpics screen IN.png OUT.png [WIDTHxHEIGHT]\n"
    "       docpics text TEXT_SCREEN.txt OUT.png [WIDTHxHEIGHT]\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  if ((args.size() != 3 && args.size() != 4) || (args[0] != "screen" && args[0] != "text") ||
      (args.size() == 4 && !ParseSize(args[3], width, height))) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  Image source;
  std::string error;
  const bool read =
      args[0] == "screen" ? ReadPng(args[1], source, error) : TextScreenImage(args[1], source, error);
  if (!read) {
    std::fprintf(stderr, "docpics: %s: %s\n", args[1].c_str(), error.c_str());
    return 1;
  }
  Image scaled;
  scaled.width = width;
  scaled.height = height;
  scaled.argb.assign(static_cast<size_t>(width) * height, 0);
  MonitorScaler scaler;
  scaler.Scale(source.argb.data(), source.width, source.height, scaled.argb.data(), width, width, height);
  if (!WritePng(args[2], scaled)) {
    std::fprintf(stderr, "docpics: %s: cannot be written\n", args[2].c_str());
    return 1;
  }
  return 0;
}
