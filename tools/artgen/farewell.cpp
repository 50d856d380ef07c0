// SPDX-License-Identifier: GPL-3.0-or-later
// The farewell picture: a night sea under a striped sun setting behind two dark headlands, its
// reflection breaking up on the waves. The rows where the contact lines are typed stay dark sky and
// dark water; the picture fades into colour 0 at its sides, since the lines run on past its edges.
#include <cmath>

#include "art.h"

namespace artgen {

namespace {

constexpr int kWidth = 197;
constexpr int kHeight = 200;
constexpr int kHorizon = 126;
constexpr float kSunX = 98;
constexpr float kSunY = 120;
constexpr float kSunR = 34;

float Headland(float x) {
  // Height of the land above the horizon at column x: a hill on each side.
  const float left = 20.0f * std::exp(-std::pow((x - 18.0f) / 34.0f, 2.0f)) + 3.0f * std::sin(x / 4.0f);
  const float right = 14.0f * std::exp(-std::pow((x - 182.0f) / 26.0f, 2.0f)) + 2.0f * std::sin(x / 3.0f + 1);
  return std::max(0.0f, left) + std::max(0.0f, right);
}

// The picture's colour ramps, taken in this order.
struct FarewellColours {
  Ramp sky, sun, sea, glitter, land, star;
};

FarewellColours AddFarewellColours(Picture& p) {
  p.colours[0] = {0, 0};
  FarewellColours c;
  c.sky = p.AddRamp(48, {{0, 0}, {0, 4}, {1, 9}, {4, 17}, {12, 28}, {28, 38}, {48, 46}});
  c.sun = p.AddRamp(32, {{20, 30}, {40, 40}, {56, 46}, {63, 58}});
  c.sea = p.AddRamp(32, {{0, 1}, {1, 6}, {3, 12}, {8, 20}, {20, 32}, {36, 46}});
  c.glitter = p.AddRamp(16, {{14, 26}, {40, 44}, {63, 58}});
  c.land = p.AddRamp(8, {{0, 1}, {1, 4}});
  c.star = p.AddRamp(8, {{3, 8}, {20, 30}});
  return c;
}

bool InsideSun(float x, float y) {
  const float dx = x - kSunX;
  const float dy = y - kSunY;
  return dx * dx + dy * dy <= kSunR * kSunR;
}

// Above the horizon: the sky, dark until below the typed lines, then the glow of the sunset crossed by
// thin bands of cloud; stars in the calm sky, dim where the lines are typed; the sun, a disc cut by
// widening gaps towards its lower edge; the headlands in front of it. fade: towards the sides.
uint8_t SkyPixel(const FarewellColours& c, int x, int y, float fade) {
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  const float glow = SmoothStep(70, kHorizon + 2, fy);
  const float halo = std::exp(-std::pow((fx - kSunX) / 55.0f, 2.0f)) * SmoothStep(78, kHorizon, fy);
  float t = 0.02f + 0.12f * SmoothStep(0, 78, fy) + 0.5f * glow + 0.45f * halo;
  const float cloud = std::sin(fy * 0.9f + std::sin(fx / 13.0f) * 1.5f);
  if (fy > 90 && cloud > 0.92f) t -= 0.12f;
  uint8_t index = c.sky.At(t * fade, x, y);
  const float h = HashUnit(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 11);
  if (fy < 95 && h > 0.992f) {
    const bool in_text = (fy >= 17 && fy <= 29) || (fy >= 47 && fy <= 79);
    index = c.star.Flat((in_text ? 0.15f : 0.7f) * fade + 0.2f * (h - 0.992f) / 0.008f);
  }
  if (InsideSun(fx, fy)) {
    const float v = (fy - (kSunY - kSunR)) / kSunR;  // 0 at the top
    const float stripe = std::fmod(fy - (kSunY - kSunR), 7.0f);
    const float gap = v < 0.3f ? 0.0f : 1.0f + (v - 0.3f) * 5.0f;
    if (stripe >= gap) index = c.sun.At(1.0f - 0.85f * Clamp01(v / 1.2f), x, y);
  }
  if (fy > kHorizon - Headland(fx)) index = c.land.At(0.3f + 0.5f * (fy - 100) / 30.0f, x, y);
  return index;
}

// Below the horizon: the sea, darker with distance from the horizon, waves as thin lighter lines, the
// near waves long rolling crests with lit tops; the sun's reflection in broken dashes, narrowing and
// fading away from the horizon. fade: towards the sides.
uint8_t SeaPixel(const FarewellColours& c, int x, int y, float fade) {
  const float fx = static_cast<float>(x);
  const float depth = static_cast<float>(y) - kHorizon;
  const float wave =
      std::sin(fx / (6.0f + depth * 0.35f) + depth * 1.7f) * std::sin(fx / 17.0f - depth * 0.6f);
  float t = 0.28f * (1.0f - SmoothStep(0, 40, depth)) + 0.05f;
  if (wave > 0.55f) t += 0.12f * (1.0f - SmoothStep(10, 60, depth)) + 0.06f;
  if (depth > 54) {
    const float crest = std::sin(fx / 11.0f + std::sin(fx / 29.0f) * 2.0f - depth * 0.55f);
    t += SmoothStep(54, 72, depth) * (crest > 0.75f ? 0.55f : (crest > 0.2f ? 0.25f : 0.05f));
  }
  uint8_t index = c.sea.At(t * fade, x, y);
  const float spread = kSunR * (1.0f - depth / 16.0f);
  if (depth < 12 && std::abs(fx - kSunX) < spread) {
    const float dash = HashUnit(static_cast<uint32_t>((x + 200) / (3 + y % 4)), static_cast<uint32_t>(y), 5);
    if (dash > 0.3f + depth * 0.03f) index = c.glitter.At(1.0f - depth / 12.0f, x, y);
  }
  return index;
}

// The sky and the sea, fading into colour 0 at the picture's sides.
void PaintSkyAndSea(Picture& p, const FarewellColours& c) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const float fx = static_cast<float>(x);
      const float fade = SmoothStep(0, 22, std::min(fx, static_cast<float>(kWidth - 1) - fx));
      p.At(x, y) = y <= kHorizon ? SkyPixel(c, x, y, fade) : SeaPixel(c, x, y, fade);
    }
  }
}

constexpr int kTowerX = 181;
constexpr int kTowerTop = 94;

// The lighthouse's beam, sweeping out to the left over the water, in front of the sky but behind the
// sun and the land.
void PaintLighthouseBeam(Picture& p, const FarewellColours& c) {
  constexpr float kLampX = 181.5f;
  constexpr float kLampY = 92.0f;
  for (int y = 80; y < kHorizon; ++y) {
    for (int x = 90; x < kTowerX; ++x) {
      const float dx = static_cast<float>(x) - kLampX;
      const float dy = static_cast<float>(y) - kLampY;
      const float slope = dy / dx;  // dx < 0: the beam points left
      if (slope < -0.13f || slope > 0.09f) continue;
      const float across = 1.0f - std::abs(slope + 0.02f) / 0.11f;
      const float strength = across * (1.0f - (-dx) / 95.0f);
      if (strength <= 0 || static_cast<float>(y) > kHorizon - Headland(static_cast<float>(x))) continue;
      if (InsideSun(static_cast<float>(x), static_cast<float>(y))) continue;
      if (Bayer(x, y) < strength * 0.8f) p.At(x, y) = c.glitter.Flat(0.05f + 0.45f * strength);
    }
  }
}

// The lighthouse on the right headland: a banded tower, lit from the left, with its lamp and roof.
void PaintLighthouse(Picture& p, const FarewellColours& c) {
  const int tower_base = kHorizon - static_cast<int>(Headland(static_cast<float>(kTowerX))) + 2;
  for (int y = kTowerTop; y <= tower_base; ++y) {
    const int half = 1 + (y - kTowerTop) / 8;
    for (int x = kTowerX - half; x <= kTowerX + half; ++x) {
      const bool band = ((y - kTowerTop) / 3) % 2 == 0;
      const bool lit_side = x <= kTowerX;
      p.At(x, y) = band ? c.glitter.Flat(lit_side ? 0.35f : 0.15f) : c.land.Flat(lit_side ? 0.6f : 0.2f);
    }
  }
  p.At(kTowerX - 1, kTowerTop - 2) = c.glitter.Flat(1.0f);
  p.At(kTowerX, kTowerTop - 2) = c.glitter.Flat(1.0f);
  p.At(kTowerX + 1, kTowerTop - 2) = c.glitter.Flat(0.8f);
  p.At(kTowerX, kTowerTop - 1) = c.glitter.Flat(0.9f);
  for (int x = kTowerX - 2; x <= kTowerX + 2; ++x) p.At(x, kTowerTop - 3) = c.land.Flat(0.3f);
  p.At(kTowerX, kTowerTop - 4) = c.land.Flat(0.3f);
}

// A letter flying off to the left over the sea, its trail streaming out behind it: the contact lines
// are an invitation.
void PaintFlyingLetter(Picture& p, const FarewellColours& c) {
  constexpr int kMailLeft = 26;
  constexpr int kMailTop = 86;
  constexpr int kMailW = 17;
  constexpr int kMailH = 11;
  for (int y = 0; y <= kMailH; ++y) {
    for (int x = 0; x <= kMailW; ++x) {
      const bool border = x == 0 || y == 0 || x == kMailW || y == kMailH;
      // The flap: two lines from the top corners down to the middle.
      const int flap = x <= kMailW / 2 ? x * 6 / (kMailW / 2) : (kMailW - x) * 6 / (kMailW / 2);
      const bool fold = y == flap;
      const float shade = 0.95f - 0.4f * static_cast<float>(y) / kMailH;
      p.At(kMailLeft + x, kMailTop + y) = (border || fold) ? c.land.Flat(0.3f) : c.sun.At(shade, x, y);
    }
  }
  for (int i = 0; i < 5; ++i) {
    const int y = kMailTop + 2 + i * 2;
    const int length = 10 - std::abs(i - 2) * 3;
    const int start = kMailLeft + kMailW + 3;
    for (int x = start; x < start + length; x += (i & 1) ? 2 : 1) {
      p.At(x, y) = c.glitter.Flat(0.8f - 0.6f * static_cast<float>(x - start) / length);
    }
  }
}

}  // namespace

Picture PaintFarewell() {
  Picture p(kWidth, kHeight);
  const FarewellColours c = AddFarewellColours(p);
  PaintSkyAndSea(p, c);
  PaintLighthouseBeam(p, c);
  PaintLighthouse(p, c);
  PaintFlyingLetter(p, c);
  return p;
}

}  // namespace artgen
