// The logo: "QUORVANTIS" across the 568 columns in the intro's own letter shapes, enlarged to chrome
// blocks with a lit bevel, a dark outline and a drop shadow, over colour 0 where the stars show.
#include <algorithm>
#include <cmath>
#include <string>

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
constexpr float kRowHeights[kGlyphHeight] = {8, 14, 14, 8, 14, 14, 8};
constexpr float kColumnWidth = 6.3f;
constexpr int kLetterPitch = 56;
constexpr float kBrush = 3.0f;
constexpr int kLetterHeight = 80;
constexpr int kLeft = 9;
constexpr int kTop = 16;
constexpr int kShadowDx = 5;
constexpr int kShadowDy = 6;
constexpr int kBevel = 3;
constexpr int kSearch = 7;

struct Mask {
  std::vector<uint8_t> on = std::vector<uint8_t>(kWidth * kHeight, 0);
  bool At(int x, int y) const { return x >= 0 && y >= 0 && x < kWidth && y < kHeight && on[y * kWidth + x] != 0; }
};

Mask LetterMask() {
  Mask mask;
  float row_top[kGlyphHeight + 1] = {0};
  for (int r = 0; r < kGlyphHeight; ++r) row_top[r + 1] = row_top[r] + kRowHeights[r];
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const float fx = static_cast<float>(x) + 0.5f;
      const float fy = static_cast<float>(y - kTop) + 0.5f;
      const int letter = (x - kLeft + kLetterPitch / 8) / kLetterPitch;
      if (letter < 0 || letter >= kLetters) continue;
      const uint8_t* glyph = GlyphTable.data() + GlyphMap[static_cast<uint8_t>(kName[letter])] * kGlyphBytes;
      const float left = static_cast<float>(kLeft + letter * kLetterPitch);
      float best = 1e9f;
      for (int r = 0; r < kGlyphHeight; ++r) {
        for (int c = 0; c < kGlyphWidth; ++c) {
          if (glyph[r * kGlyphWidth + c] == 0) continue;
          const float x0 = left + c * kColumnWidth;
          const float dx = std::max({x0 - fx, 0.0f, fx - (x0 + kColumnWidth)});
          const float dy = std::max({row_top[r] - fy, 0.0f, fy - row_top[r + 1]});
          best = std::min(best, dx * dx + dy * dy);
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

float NearestInside(const Mask& mask, int x, int y, int radius) {
  float best = 99;
  for (int oy = -radius; oy <= radius; ++oy) {
    for (int ox = -radius; ox <= radius; ++ox) {
      if (mask.At(x + ox, y + oy)) best = std::min(best, std::sqrt(static_cast<float>(ox * ox + oy * oy)));
    }
  }
  return best;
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

  const Mask mask = LetterMask();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (mask.At(x, y)) {
        const EdgeInfo edge = NearestOutside(mask, x, y);
        if (edge.distance <= 1.0f) {
          p.At(x, y) = ink;
        } else if (edge.distance <= kBevel + 0.5f) {
          // The bevel slopes down towards the nearest edge; light comes from the upper left.
          const float light = -(edge.dx * -0.55f + edge.dy * -0.83f);
          const float t = 0.5f - 0.42f * light + 0.05f * (edge.distance - 2.5f);
          p.At(x, y) = metal.At(t, x, y);
        } else {
          const float v = (static_cast<float>(y - kTop) + kBrush) / (kLetterHeight + 2 * kBrush);
          const float horizon = 0.52f + 0.035f * std::sin(static_cast<float>(x) / 19.0f) +
                                0.02f * std::sin(static_cast<float>(x) / 7.3f + 1.0f);
          if (v < horizon) {
            const float t = 0.95f - 0.75f * (v / horizon);
            p.At(x, y) = sky.At(t, x, y);
          } else {
            const float t = 0.08f + 0.9f * std::pow((v - horizon) / (1.0f - horizon), 0.8f);
            p.At(x, y) = ground.At(t, x, y);
          }
        }
        continue;
      }
      if (NearestInside(mask, x, y, 1) <= 1.5f) {
        p.At(x, y) = ink;
      } else if (mask.At(x - kShadowDx, y - kShadowDy)) {
        p.At(x, y) = shadow;
      }
    }
  }

  // The double rule under the name, brightest in the middle, ending in small diamonds.
  const int rule_y = kTop + kLetterHeight + kShadowDy + 8;
  const int rule_left = kLeft + 2;
  const int rule_right = kLeft + (kLetters - 1) * kLetterPitch + 44;
  for (int x = rule_left; x <= rule_right; ++x) {
    const float u = static_cast<float>(x - rule_left) / (rule_right - rule_left);
    const float t = std::pow(std::sin(3.14159f * u), 0.6f);
    p.At(x, rule_y) = deco.At(t, x, rule_y);
    p.At(x, rule_y + 1) = deco.At(t * 0.6f, x, rule_y + 1);
    if ((x & 1) == 0) p.At(x, rule_y + 4) = deco.At(t * 0.45f, x, rule_y + 4);
  }
  for (const int cx : {rule_left - 4, rule_right + 4}) {
    for (int dy = -3; dy <= 3; ++dy) {
      for (int dx = -3 + std::abs(dy); dx <= 3 - std::abs(dy); ++dx) {
        p.Set(cx + dx, rule_y + dy, deco.Flat(1.0f - 0.2f * std::abs(dx + dy)));
      }
    }
  }

  // Glints on a few upper-left corners.
  Sparkle(p, kLeft + 0 * kLetterPitch + 10, kTop + 3, 5);
  Sparkle(p, kLeft + 3 * kLetterPitch + 3, kTop + 4, 4);
  Sparkle(p, kLeft + 6 * kLetterPitch + 4, kTop + 3, 6);
  Sparkle(p, kLeft + 9 * kLetterPitch + 12, kTop + 3, 4);
  return p;
}

}  // namespace artgen
