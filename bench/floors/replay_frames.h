// SPDX-License-Identifier: GPL-3.0-or-later
// What the replay floors share (with each other, never with the intro): the recorded frames read from
// `introtool record --frames` (320x200 palette PNGs), and a monotonic clock slept on to absolute
// deadlines.
#pragma once

#include <png.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "scale_floors.h"

namespace floors {

inline constexpr double kRefreshHz = 70.086;
inline constexpr int kPictureBytes = kSourceWidth * kSourceHeight;

struct Frame {
  std::vector<uint8_t> indices;  // kPictureBytes
  uint32_t colours[256] = {};    // 0xFFRRGGBB
};

// A 320x200 8-bit palette PNG: its indices and colours; false when the file is not one.
inline bool ReadFrame(const std::string& path, Frame& frame) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_image_width(png, info) == kSourceWidth && png_get_image_height(png, info) == kSourceHeight &&
        png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8 &&
        png_get_PLTE(png, info, &palette, &entries) != 0) {
      for (int i = 0; i < entries && i < 256; ++i) {
        frame.colours[i] =
            0xFF000000u | uint32_t{palette[i].red} << 16 | uint32_t{palette[i].green} << 8 | palette[i].blue;
      }
      frame.indices.resize(kPictureBytes);
      std::vector<png_bytep> rows(kSourceHeight);
      for (int y = 0; y < kSourceHeight; ++y)
        rows[static_cast<size_t>(y)] = &frame.indices[static_cast<size_t>(y) * kSourceWidth];
      png_read_image(png, rows.data());
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok;
}

inline int64_t Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

inline void SleepUntil(int64_t deadline) {
  const timespec ts{static_cast<time_t>(deadline / 1'000'000'000),
                    static_cast<long>(deadline % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
  }
}

// Every frame-NNNNNN.png of the folder, from 1 until the first one missing.
inline std::vector<Frame> ReadFrames(const std::string& dir) {
  std::vector<Frame> frames;
  for (int n = 1;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", n);
    Frame frame;
    if (!ReadFrame(dir + name, frame)) break;
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace floors
