// SPDX-License-Identifier: GPL-3.0-or-later
// The art generator's shared toolkit: an indexed picture with the colours it is meant to show on
// screen, colour ramps with ordered dithering, a seeded integer noise source, and the four painters.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "resources/trailer.h"

namespace artgen {

// A colour as the VGA shows it: green and blue, 0..63 each (the default pictures carry no red).
struct ScreenColour {
  float green = 0;
  float blue = 0;
};

// A run of palette entries that blend through a few key colours.
struct Ramp {
  int base = 0;
  int count = 1;
  // Index for t in 0..1 at pixel (x, y), ordered-dithered between neighbouring entries.
  uint8_t At(float t, int x, int y) const;
  // Index for t without dithering.
  uint8_t Flat(float t) const;
};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // row 0 at the top
  std::array<ScreenColour, 256> colours{};
  int next_free_entry = 1;  // entry 0 is set directly

  Picture(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
  uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  void Set(int x, int y, uint8_t index) {
    if (Inside(x, y)) At(x, y) = index;
  }
  // Takes the next `count` entries and fills them by blending through the key colours.
  Ramp AddRamp(int count, const std::vector<ScreenColour>& keys);
  // Takes one entry.
  uint8_t AddColour(ScreenColour colour);
};

// 4x4 ordered-dither threshold in 0..1 (exclusive).
float Bayer(int x, int y);

// Deterministic noise: a 32-bit integer hash and a small seeded generator.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed);
float HashUnit(uint32_t x, uint32_t y, uint32_t seed);  // 0..1
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed) {}
  uint32_t Next();
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  float Unit() { return static_cast<float>(Next() >> 8) / 16777216.0f; }

 private:
  uint32_t state_;
};

float Clamp01(float v);
float SmoothStep(float edge0, float edge1, float v);

// Draws text in the intro's 8x7 font: character k (from 1) with its left edge at x + 8k, each font
// pixel as a scale x scale block.
void DrawFontText(Picture& picture, int x, int y, const std::string& text, uint8_t index, int scale = 1);

// The four pictures.
Picture PaintFarewell();
Picture PaintAltered();
Picture PaintIntegrity();
Picture PaintLogo();

// The picture file of a slot (std::invalid_argument when the picture does not fit it).
std::vector<uint8_t> EncodeBmp(ImageSlot slot, const Picture& picture);

}  // namespace artgen
