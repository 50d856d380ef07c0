// SPDX-License-Identifier: GPL-3.0-or-later
// A heater shield: flat sides down to the middle, then curving to a point; a rim lit from the upper
// left, a face quartered in two shades and a padlock in the middle.
#include "shield.h"

#include <cmath>

namespace artgen {

bool InsideShield(const ShieldStyle& s, float x, float y) {
  const float u = (x - static_cast<float>(s.centre_x)) / static_cast<float>(s.half_width);
  const float v = (y - static_cast<float>(s.top)) / static_cast<float>(s.height);
  if (v < 0 || v > 1 || std::abs(u) > 1) return false;
  if (v < 0.08f * (1.0f - u * u) - 0.02f) return false;  // the top edge dips in the middle
  if (v < 0.45f) return true;
  const float w = (v - 0.45f) / 0.55f;
  return std::abs(u) <= std::pow(1.0f - w * w, 0.5f) * (1.0f - 0.35f * w);
}

namespace {

// Distance to the outline (brute force over a small radius) and the outward direction.
float EdgeDistance(const ShieldStyle& s, int x, int y, float& dx, float& dy) {
  constexpr int kRadius = 5;
  float best = 99;
  dx = dy = 0;
  for (int oy = -kRadius; oy <= kRadius; ++oy) {
    for (int ox = -kRadius; ox <= kRadius; ++ox) {
      if (InsideShield(s, static_cast<float>(x + ox), static_cast<float>(y + oy))) continue;
      const float d = std::sqrt(static_cast<float>(ox * ox + oy * oy));
      if (d < best) {
        best = d;
        dx = ox / d;
        dy = oy / d;
      }
    }
  }
  return best;
}

}  // namespace

void PaintShield(Picture& p, const ShieldStyle& s) {
  const float lock_cx = static_cast<float>(s.centre_x);
  const float lock_top = static_cast<float>(s.top) + 0.22f * s.height;
  const float body_w = 0.42f * s.half_width;
  const float body_top = lock_top + 0.17f * s.height;
  const float body_bottom = body_top + 0.26f * s.height;
  const float shackle_r = 0.28f * s.half_width;
  const float shackle_t = 0.11f * s.half_width;
  const float shackle_cy = body_top - 0.02f * s.height;

  for (int y = s.top - 2; y <= s.top + s.height + 2; ++y) {
    for (int x = s.centre_x - s.half_width - 2; x <= s.centre_x + s.half_width + 2; ++x) {
      if (!p.Inside(x, y)) continue;
      const float fx = static_cast<float>(x);
      const float fy = static_cast<float>(y);
      if (!InsideShield(s, fx, fy)) {
        // A one-pixel dark outline around the shield.
        bool near = false;
        for (int o = 0; o < 4 && !near; ++o) {
          const int ox = o == 0 ? -1 : (o == 1 ? 1 : 0);
          const int oy = o == 2 ? -1 : (o == 3 ? 1 : 0);
          near = InsideShield(s, fx + ox, fy + oy);
        }
        if (near) p.At(x, y) = s.ink;
        continue;
      }
      float dx = 0, dy = 0;
      const float d = EdgeDistance(s, x, y, dx, dy);
      const float rim_width = std::max(3.0f, 0.1f * s.half_width);
      if (d <= rim_width) {
        const float light = -(dx * -0.6f + dy * -0.8f);
        p.At(x, y) = s.rim.At(0.5f - 0.45f * light, x, y);
        continue;
      }
      if (d <= rim_width + 1.0f) {
        p.At(x, y) = s.ink;
        continue;
      }
      // The padlock: a shackle arc above a body with a keyhole.
      const float rx = fx - lock_cx;
      const float ry = fy - shackle_cy;
      const float rr = std::sqrt(rx * rx + ry * ry);
      const bool in_body = std::abs(rx) <= body_w && fy >= body_top && fy <= body_bottom;
      const bool in_shackle = fy <= body_top && std::abs(rr - shackle_r) <= shackle_t &&
                              (ry <= 0 || std::abs(rx) >= shackle_r - shackle_t);
      if (in_body) {
        const float kx = rx;
        const float ky = fy - (body_top + 0.38f * (body_bottom - body_top));
        const bool keyhole = (kx * kx + ky * ky <= 0.018f * s.half_width * s.half_width) ||
                             (std::abs(kx) <= 0.05f * s.half_width && ky >= 0 && ky <= 0.13f * s.height);
        if (keyhole) {
          p.At(x, y) = s.ink;
        } else {
          const bool edge = std::abs(rx) > body_w - 1.5f || fy < body_top + 1.5f || fy > body_bottom - 1.5f;
          const float t = 0.9f - 0.6f * (fy - body_top) / (body_bottom - body_top) - 0.25f * (rx / body_w);
          p.At(x, y) = edge ? s.ink : s.emblem.At(t, x, y);
        }
        continue;
      }
      if (in_shackle) {
        const float t = 0.75f - 0.4f * (rx / shackle_r) - 0.3f * ((rr - shackle_r) / shackle_t);
        p.At(x, y) = s.emblem.At(t, x, y);
        continue;
      }
      // Quartered face: upper left and lower right lighter, with a soft diagonal sheen.
      const bool light_quarter = (fx < lock_cx) == (fy < s.top + 0.45f * s.height);
      const float sheen = 0.5f - 0.5f * ((fx - s.centre_x) / s.half_width + (fy - s.top) / s.height - 0.5f);
      const float t = (light_quarter ? 0.45f : 0.15f) + 0.35f * sheen;
      p.At(x, y) = s.face.At(t, x, y);
    }
  }
}

}  // namespace artgen
