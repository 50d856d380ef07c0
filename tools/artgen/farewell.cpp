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

}  // namespace

Picture PaintFarewell() {
  Picture p(kWidth, kHeight);
  p.colours[0] = {0, 0};
  const Ramp sky = p.AddRamp(48, {{0, 0}, {0, 4}, {1, 9}, {4, 17}, {12, 28}, {28, 38}, {48, 46}});
  const Ramp sun = p.AddRamp(32, {{20, 30}, {40, 40}, {56, 46}, {63, 58}});
  const Ramp sea = p.AddRamp(32, {{0, 1}, {1, 6}, {3, 12}, {8, 20}, {20, 32}, {36, 46}});
  const Ramp glitter = p.AddRamp(16, {{14, 26}, {40, 44}, {63, 58}});
  const Ramp land = p.AddRamp(8, {{0, 1}, {1, 4}});
  const Ramp star = p.AddRamp(8, {{3, 8}, {20, 30}});

  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const float fx = static_cast<float>(x);
      const float fy = static_cast<float>(y);
      const float edge = std::min(fx, static_cast<float>(kWidth - 1) - fx);
      const float fade = SmoothStep(0, 22, edge);
      uint8_t index = 0;
      if (y <= kHorizon) {
        // Sky: dark until below the typed lines, then the glow of the sunset.
        const float glow = SmoothStep(70, kHorizon + 2, fy);
        const float halo = std::exp(-std::pow((fx - kSunX) / 55.0f, 2.0f)) * SmoothStep(78, kHorizon, fy);
        float t = 0.02f + 0.12f * SmoothStep(0, 78, fy) + 0.5f * glow + 0.45f * halo;
        // Thin bands of cloud across the glow.
        const float cloud = std::sin(fy * 0.9f + std::sin(fx / 13.0f) * 1.5f);
        if (fy > 90 && cloud > 0.92f) t -= 0.12f;
        index = sky.At(t * fade, x, y);
        // Stars in the calm sky, dim where the lines are typed.
        const float h = HashUnit(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 11);
        if (fy < 95 && h > 0.992f) {
          const bool in_text = (fy >= 17 && fy <= 29) || (fy >= 47 && fy <= 79);
          index = star.Flat((in_text ? 0.15f : 0.7f) * fade + 0.2f * (h - 0.992f) / 0.008f);
        }
        // The sun: a disc cut by widening gaps towards its lower edge.
        const float dx = fx - kSunX;
        const float dy = fy - kSunY;
        if (dx * dx + dy * dy <= kSunR * kSunR) {
          const float v = (fy - (kSunY - kSunR)) / kSunR;  // 0 at the top
          const float stripe = std::fmod(fy - (kSunY - kSunR), 7.0f);
          const float gap = v < 0.3f ? 0.0f : 1.0f + (v - 0.3f) * 5.0f;
          if (stripe >= gap) index = sun.At(1.0f - 0.85f * Clamp01(v / 1.2f), x, y);
        }
        // The headlands in front of the sun.
        if (fy > kHorizon - Headland(fx)) index = land.At(0.3f + 0.5f * (fy - 100) / 30.0f, x, y);
      } else {
        // The sea: darker with distance from the horizon, waves as thin lighter lines.
        const float depth = fy - kHorizon;
        const float wave =
            std::sin(fx / (6.0f + depth * 0.35f) + depth * 1.7f) * std::sin(fx / 17.0f - depth * 0.6f);
        float t = 0.28f * (1.0f - SmoothStep(0, 40, depth)) + 0.05f;
        if (wave > 0.55f) t += 0.12f * (1.0f - SmoothStep(10, 60, depth)) + 0.06f;
        if (depth > 54) {
          // The near waves: long rolling crests with lit tops.
          const float crest = std::sin(fx / 11.0f + std::sin(fx / 29.0f) * 2.0f - depth * 0.55f);
          t += SmoothStep(54, 72, depth) * (crest > 0.75f ? 0.55f : (crest > 0.2f ? 0.25f : 0.05f));
        }
        index = sea.At(t * fade, x, y);
        // The sun's reflection: broken dashes, narrowing and fading away from the horizon.
        const float spread = kSunR * (1.0f - depth / 16.0f);
        if (depth < 12 && std::abs(fx - kSunX) < spread) {
          const float dash =
              HashUnit(static_cast<uint32_t>((x + 200) / (3 + y % 4)), static_cast<uint32_t>(y), 5);
          if (dash > 0.3f + depth * 0.03f) index = glitter.At(1.0f - depth / 12.0f, x, y);
        }
      }
      p.At(x, y) = index;
    }
  }

  // A lighthouse on the right headland, its beam sweeping out over the water.
  constexpr int kTowerX = 181;
  const int tower_base = kHorizon - static_cast<int>(Headland(static_cast<float>(kTowerX))) + 2;
  constexpr int kTowerTop = 94;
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
      const float sun_dx = static_cast<float>(x) - kSunX;
      const float sun_dy = static_cast<float>(y) - kSunY;
      if (sun_dx * sun_dx + sun_dy * sun_dy <= kSunR * kSunR) continue;
      if (Bayer(x, y) < strength * 0.8f) p.At(x, y) = glitter.Flat(0.05f + 0.45f * strength);
    }
  }
  for (int y = kTowerTop; y <= tower_base; ++y) {
    const int half = 1 + (y - kTowerTop) / 8;
    for (int x = kTowerX - half; x <= kTowerX + half; ++x) {
      const bool band = ((y - kTowerTop) / 3) % 2 == 0;
      const bool lit_side = x <= kTowerX;
      p.At(x, y) = band ? glitter.Flat(lit_side ? 0.35f : 0.15f) : land.Flat(lit_side ? 0.6f : 0.2f);
    }
  }
  p.At(kTowerX - 1, kTowerTop - 2) = glitter.Flat(1.0f);
  p.At(kTowerX, kTowerTop - 2) = glitter.Flat(1.0f);
  p.At(kTowerX + 1, kTowerTop - 2) = glitter.Flat(0.8f);
  p.At(kTowerX, kTowerTop - 1) = glitter.Flat(0.9f);
  for (int x = kTowerX - 2; x <= kTowerX + 2; ++x) p.At(x, kTowerTop - 3) = land.Flat(0.3f);
  p.At(kTowerX, kTowerTop - 4) = land.Flat(0.3f);

  // A letter flying off over the sea with its trail: the contact lines are an invitation.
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
      p.At(kMailLeft + x, kMailTop + y) = (border || fold) ? land.Flat(0.3f) : sun.At(shade, x, y);
    }
  }
  for (int i = 0; i < 5; ++i) {
    const int y = kMailTop + 2 + i * 2;
    const int length = 10 - std::abs(i - 2) * 3;
    // The trail streams out behind, to the right: the letter flies off to the left.
    const int start = kMailLeft + kMailW + 3;
    for (int x = start; x < start + length; x += (i & 1) ? 2 : 1) {
      p.At(x, y) = glitter.Flat(0.8f - 0.6f * static_cast<float>(x - start) / length);
    }
  }
  return p;
}

}  // namespace artgen
