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
  const Ramp sky = p.AddRamp(48, {{0, 0}, {0, 4}, {1, 9}, {4, 16}, {12, 24}, {26, 32}, {44, 38}});
  const Ramp sun = p.AddRamp(32, {{20, 30}, {40, 40}, {56, 46}, {63, 58}});
  const Ramp sea = p.AddRamp(32, {{0, 1}, {1, 6}, {3, 12}, {8, 20}, {20, 30}});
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
        const float glow = SmoothStep(72, kHorizon + 4, fy);
        const float halo = std::exp(-std::pow((fx - kSunX) / 70.0f, 2.0f)) * SmoothStep(80, kHorizon, fy);
        float t = 0.02f + 0.12f * SmoothStep(0, 78, fy) + 0.45f * glow + 0.4f * halo;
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
        const float wave = std::sin(fx / (6.0f + depth * 0.35f) + depth * 1.7f) *
                           std::sin(fx / 17.0f - depth * 0.6f);
        float t = 0.28f * (1.0f - SmoothStep(0, 40, depth)) + 0.05f;
        if (wave > 0.55f) t += 0.12f * (1.0f - SmoothStep(10, 60, depth)) + 0.06f;
        if (depth > 54) t += 0.22f * SmoothStep(54, 74, depth) * (wave > 0.2f ? 1.0f : 0.4f);
        index = sea.At(t * fade, x, y);
        // The sun's reflection: broken dashes, narrowing and fading away from the horizon.
        const float spread = kSunR * (1.0f - depth / 16.0f);
        if (depth < 12 && std::abs(fx - kSunX) < spread) {
          const float dash = HashUnit(static_cast<uint32_t>((x + 200) / (3 + y % 4)), static_cast<uint32_t>(y), 5);
          if (dash > 0.3f + depth * 0.03f) index = glitter.At(1.0f - depth / 12.0f, x, y);
        }
      }
      p.At(x, y) = index;
    }
  }
  return p;
}

}  // namespace artgen
