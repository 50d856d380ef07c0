// SPDX-License-Identifier: GPL-3.0-or-later
// Ramps, dithering, noise and font text for the painters.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "art.h"
#include "font/font.h"

namespace artgen {

namespace {
// Gives the painters palette ramps, ordered dithering, repeatable noise and glyph text.
// Picture::AddRamp reserves a run of palette entries and returns a Ramp, whose At and Flat turn a
// brightness into an index within that run. Nothing here draws on the clock or system randomness,
// so equal inputs give equal pictures.
constexpr int kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
}  // namespace

// Thresholds run from 0.03125 to 0.96875, never 0 or 1. The masks repeat the 4 by 4 tile in both
// directions.
float Bayer(int x, int y) { return (static_cast<float>(kBayer4[y & 3][x & 3]) + 0.5f) / 16.0f; }

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The edges must differ, since their distance is the divisor.
float SmoothStep(float edge0, float edge1, float v) {
  const float t = Clamp01((v - edge0) / (edge1 - edge0));
  return t * t * (3.0f - 2.0f * t);
}

uint8_t Ramp::At(float t, int x, int y) const {
  const float position = Clamp01(t) * static_cast<float>(count - 1);
  // With count 5 and t 0.6 the position is 2.4: the 6 of 16 thresholds above 0.6 give level 3, the
  // others level 2.
  int level = static_cast<int>(std::floor(position + Bayer(x, y)));
  level = std::clamp(level, 0, count - 1);
  return static_cast<uint8_t>(base + level);
}

uint8_t Ramp::Flat(float t) const {
  const int level = static_cast<int>(std::lround(Clamp01(t) * static_cast<float>(count - 1)));
  return static_cast<uint8_t>(base + level);
}

Ramp Picture::AddRamp(int count, const std::vector<ScreenColour>& keys) {
  // Checked before anything changes, so a throw leaves the palette as it was.
  if (count < 1 || next_free_entry + count > 256 || keys.empty()) throw std::logic_error("palette is full");
  Ramp ramp{next_free_entry, count};
  for (int i = 0; i < count; ++i) {
    const float t = count == 1 ? 0.0f : static_cast<float>(i) / static_cast<float>(count - 1);
    // With 3 keys and 5 entries, entry 1 has span 0.5, halfway between keys 0 and 1. The last
    // entry has span 2, where k1 is held at the last key.
    const float span = t * static_cast<float>(keys.size() - 1);
    const size_t k = std::min(static_cast<size_t>(span), keys.size() - 1);
    const size_t k1 = std::min(k + 1, keys.size() - 1);
    const float f = span - static_cast<float>(k);
    colours[ramp.base + i] = {keys[k].green + (keys[k1].green - keys[k].green) * f,
                              keys[k].blue + (keys[k1].blue - keys[k].blue) * f};
  }
  next_free_entry += count;
  return ramp;
}

uint8_t Picture::AddColour(ScreenColour colour) { return AddRamp(1, {colour}).Flat(0); }

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  h ^= h >> 15;
  return h;
}

float HashUnit(uint32_t x, uint32_t y, uint32_t seed) {
  // A float holds 24 bits exactly, so the result stays below 1; all 32 bits could round up to it.
  return static_cast<float>(Hash(x, y, seed) >> 8) / 16777216.0f;
}

uint32_t Random::Next() {
  state_ = state_ * 1664525u + 1013904223u;
  // The mixing works on a copy, leaving the state's own sequence undisturbed.
  uint32_t v = state_;
  v ^= v >> 16;
  v *= 0x7feb352du;
  v ^= v >> 15;
  return v;
}

void DrawFontText(Picture& picture, int x, int y, const std::string& text, uint8_t index, int scale) {
  for (size_t k = 1; k <= text.size(); ++k) {
    const uint8_t ch = static_cast<uint8_t>(text[k - 1]);
    if (ch == ' ') continue;
    const uint8_t* glyph = GlyphTable.data() + GlyphMap[ch] * kGlyphBytes;
    // As k starts at 1, text begins one scaled glyph width right of x.
    const int left = x + static_cast<int>(k) * kGlyphWidth * scale;
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int column = 0; column < kGlyphWidth; ++column) {
        if (glyph[row * kGlyphWidth + column] == 0) continue;
        for (int dy = 0; dy < scale; ++dy) {
          for (int dx = 0; dx < scale; ++dx)
            picture.Set(left + column * scale + dx, y + row * scale + dy, index);
        }
      }
    }
  }
}

}  // namespace artgen
