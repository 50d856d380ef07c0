// SPDX-License-Identifier: GPL-3.0-or-later
// The logo: "QUORVANTIS" across the 568 columns in the intro's own letter shapes, enlarged to chrome
// strokes with a lit bevel, a dark outline and a drop shadow, a rule underneath and a rippled
// reflection fading into colour 0, where the stars show.
#include <algorithm>
#include <array>
#include <cmath>

#include "art.h"
#include "font/font.h"

namespace artgen {

namespace {

constexpr int kWidth = 568;
constexpr int kHeight = 142;
constexpr char kName[] = "QUORVANTIS";
constexpr int kLetters = 10;

// The font's cells are laid on a grid (bar rows 0, 3 and 6 thin, stem rows tall) and every lit cell
// grows by a round brush, which joins diagonal steps into slanted strokes and rounds the corners.
// Letters are spaced by their lit columns, so the narrow I does not leave holes beside it.
constexpr float kRowHeights[kGlyphHeight] = {8, 13, 13, 8, 13, 13, 8};
constexpr float kColumnWidth = 7.0f;
constexpr float kLetterGap = 10.0f;
constexpr float kBrush = 3.0f;
constexpr int kLetterHeight = 76;
constexpr int kTop = 12;
constexpr int kShadowDx = 5;
constexpr int kShadowDy = 5;
constexpr int kBevel = 3;
constexpr int kSearch = 7;
constexpr int kRuleY = kTop + kLetterHeight + 12;
constexpr int kReflectionTop = kRuleY + 5;

struct Letter {
  const uint8_t* glyph;
  int first_column;
  int last_column;
  float left;  // x of the first lit column's left edge
};

std::array<Letter, kLetters> PlaceLetters() {
  std::array<Letter, kLetters> letters{};
  float width = 0;
  for (int i = 0; i < kLetters; ++i) {
    Letter& l = letters[i];
    l.glyph = GlyphTable.data() + GlyphMap[static_cast<uint8_t>(kName[i])] * kGlyphBytes;
    l.first_column = kGlyphWidth;
    l.last_column = -1;
    for (int r = 0; r < kGlyphHeight; ++r) {
      for (int c = 0; c < kGlyphWidth; ++c) {
        if (l.glyph[r * kGlyphWidth + c] == 0) continue;
        l.first_column = std::min(l.first_column, c);
        l.last_column = std::max(l.last_column, c);
      }
    }
    width += (l.last_column - l.first_column + 1) * kColumnWidth + (i > 0 ? kLetterGap : 0.0f);
  }
  float x = std::floor((kWidth - kShadowDx - width) / 2.0f);
  for (Letter& l : letters) {
    l.left = x;
    x += (l.last_column - l.first_column + 1) * kColumnWidth + kLetterGap;
  }
  return letters;
}

struct Mask {
  std::vector<uint8_t> on = std::vector<uint8_t>(kWidth * kHeight, 0);
  bool At(int x, int y) const {
    return x >= 0 && y >= 0 && x < kWidth && y < kHeight && on[y * kWidth + x] != 0;
  }
};

Mask LetterMask(const std::array<Letter, kLetters>& letters) {
  Mask mask;
  float row_top[kGlyphHeight + 1] = {0};
  for (int r = 0; r < kGlyphHeight; ++r) row_top[r + 1] = row_top[r] + kRowHeights[r];
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const float fx = static_cast<float>(x) + 0.5f;
      const float fy = static_cast<float>(y - kTop) + 0.5f;
      float best = 1e9f;
      for (const Letter& l : letters) {
        const float right = l.left + (l.last_column - l.first_column + 1) * kColumnWidth;
        if (fx < l.left - kBrush - 1 || fx > right + kBrush + 1) continue;
        for (int r = 0; r < kGlyphHeight; ++r) {
          for (int c = l.first_column; c <= l.last_column; ++c) {
            if (l.glyph[r * kGlyphWidth + c] == 0) continue;
            const float x0 = l.left + (c - l.first_column) * kColumnWidth;
            const float dx = std::max({x0 - fx, 0.0f, fx - (x0 + kColumnWidth)});
            const float dy = std::max({row_top[r] - fy, 0.0f, fy - row_top[r + 1]});
            best = std::min(best, dx * dx + dy * dy);
          }
        }
      }
      if (best <= kBrush * kBrush) mask.on[y * kWidth + x] = 1;
    }
  }
  return mask;
}

// Distance from an inside pixel to the nearest outside pixel, and the direction towards it.
struct EdgeInfo {
  float distance = 99;
  float dx = 0;
  float dy = 0;
};

EdgeInfo NearestOutside(const Mask& mask, int x, int y) {
  EdgeInfo best;
  for (int oy = -kSearch; oy <= kSearch; ++oy) {
    for (int ox = -kSearch; ox <= kSearch; ++ox) {
      if (mask.At(x + ox, y + oy)) continue;
      const float d = std::sqrt(static_cast<float>(ox * ox + oy * oy));
      if (d < best.distance) best = {d, ox / d, oy / d};
    }
  }
  return best;
}

bool NearLetter(const Mask& mask, int x, int y) {
  for (int oy = -1; oy <= 1; ++oy) {
    for (int ox = -1; ox <= 1; ++ox) {
      if (mask.At(x + ox, y + oy)) return true;
    }
  }
  return false;
}

void Sparkle(Picture& p, int cx, int cy, int arm) {
  constexpr uint8_t kWhite = 255;  // the loader makes entry 255 white
  for (int i = -arm; i <= arm; ++i) {
    p.Set(cx + i, cy, kWhite);
    p.Set(cx, cy + i * 3 / 2, kWhite);
  }
  p.Set(cx - 1, cy - 1, kWhite);
  p.Set(cx + 1, cy - 1, kWhite);
  p.Set(cx - 1, cy + 1, kWhite);
  p.Set(cx + 1, cy + 1, kWhite);
}

}  // namespace

Picture PaintLogo() {
  Picture p(kWidth, kHeight);
  p.colours[0] = {0, 0};
  const Ramp sky = p.AddRamp(48, {{1, 8}, {5, 22}, {16, 42}, {40, 60}, {60, 63}});
  const Ramp ground = p.AddRamp(48, {{1, 5}, {8, 14}, {22, 24}, {42, 38}, {60, 54}});
  const Ramp metal = p.AddRamp(40, {{0, 5}, {3, 14}, {12, 30}, {32, 50}, {54, 62}, {63, 63}});
  const uint8_t ink = p.AddColour({0.5f, 3});
  const uint8_t shadow = p.AddColour({2, 10});
  const Ramp deco = p.AddRamp(24, {{0, 6}, {6, 24}, {30, 54}, {56, 63}});
  const Ramp mirror = p.AddRamp(16, {{1, 5}, {4, 14}, {10, 26}, {20, 36}});

  const auto letters = PlaceLetters();
  const Mask mask = LetterMask(letters);
  for (int y = 0; y < kReflectionTop; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (mask.At(x, y)) {
        const EdgeInfo edge = NearestOutside(mask, x, y);
        if (edge.distance <= 1.0f) {
          p.At(x, y) = ink;
        } else if (edge.distance <= kBevel + 0.5f) {
          // The bevel slopes down towards the nearest edge; light comes from the upper left.
          const float light = -(edge.dx * -0.55f + edge.dy * -0.83f);
          const float t = 0.5f - 0.45f * light + 0.05f * (edge.distance - 2.0f);
          p.At(x, y) = metal.At(t, x, y);
        } else {
          // Chrome: a sky fading down to a rippled horizon, a ground brightening below it.
          const float v = (static_cast<float>(y - kTop) + kBrush) / (kLetterHeight + 2 * kBrush);
          const float horizon = 0.52f + 0.035f * std::sin(static_cast<float>(x) / 19.0f) +
                                0.02f * std::sin(static_cast<float>(x) / 7.3f + 1.0f);
          if (std::abs(v - horizon) < 0.011f) {
            p.At(x, y) = sky.Flat(0.85f);
          } else if (v < horizon) {
            p.At(x, y) = sky.At(0.95f - 0.8f * (v / horizon), x, y);
          } else {
            const float t = 0.04f + 0.92f * std::pow((v - horizon) / (1.0f - horizon), 0.75f);
            p.At(x, y) = ground.At(t, x, y);
          }
        }
      } else if (NearLetter(mask, x, y)) {
        p.At(x, y) = ink;
      } else if (mask.At(x - kShadowDx, y - kShadowDy)) {
        p.At(x, y) = shadow;
      }
    }
  }

  // The rule under the name: a thin tube, brightest in the middle, ending in small diamonds.
  const int rule_left = static_cast<int>(letters[0].left) + 4;
  const int rule_right = kWidth - kShadowDx - rule_left;
  for (int x = rule_left; x <= rule_right; ++x) {
    const float u = static_cast<float>(x - rule_left) / static_cast<float>(rule_right - rule_left);
    const float t = std::pow(std::sin(3.14159f * u), 0.5f);
    p.At(x, kRuleY - 1) = deco.At(t * 0.55f, x, kRuleY - 1);
    p.At(x, kRuleY) = deco.At(t, x, kRuleY);
    p.At(x, kRuleY + 1) = deco.At(t * 0.45f, x, kRuleY + 1);
  }
  for (const int cx : {rule_left - 5, rule_right + 5}) {
    for (int dy = -3; dy <= 3; ++dy) {
      for (int dx = -3 + std::abs(dy); dx <= 3 - std::abs(dy); ++dx) {
        p.Set(cx + dx, kRuleY + dy,
              deco.Flat(1.0f - 0.25f * static_cast<float>(std::abs(dx) + std::abs(dy))));
      }
    }
  }

  // The reflection: the letters upside down and squashed, rippling, thinning out into colour 0.
  const int letter_bottom = kTop + kLetterHeight + static_cast<int>(kBrush);
  const int letter_top = kTop - static_cast<int>(kBrush);
  const int rows = kHeight - kReflectionTop;
  for (int y = kReflectionTop; y < kHeight; ++y) {
    const float depth = static_cast<float>(y - kReflectionTop) / static_cast<float>(rows);
    const int source_y = letter_bottom - static_cast<int>(depth * (letter_bottom - letter_top) * 0.9f);
    const float ripple = 2.5f * std::sin(static_cast<float>(y) * 1.3f) * (0.3f + depth);
    const float alpha = 0.6f * std::pow(1.0f - depth, 1.4f);
    for (int x = 0; x < kWidth; ++x) {
      const int source_x = x + static_cast<int>(std::lround(ripple));
      if (!mask.At(source_x, source_y)) continue;
      if (Bayer(x, y) >= alpha) continue;
      const float v =
          static_cast<float>(source_y - letter_top) / static_cast<float>(letter_bottom - letter_top);
      p.At(x, y) = mirror.At((0.3f + 0.7f * v) * (1.0f - 0.6f * depth), x, y);
    }
  }

  // Glints on the upper-left corners of a few letters.
  for (const int i : {0, 3, 6, 9}) {
    const Letter& l = letters[static_cast<size_t>(i)];
    int c = l.first_column;
    while (c <= l.last_column && l.glyph[c] == 0) ++c;
    Sparkle(p, static_cast<int>(l.left) + (c - l.first_column) * static_cast<int>(kColumnWidth) + 1, kTop,
            4 + i % 3);
  }
  return p;
}

}  // namespace artgen
