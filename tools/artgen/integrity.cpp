// SPDX-License-Identifier: GPL-3.0-or-later
// The integrity picture: a hexagon mesh over a deep blue field at the top, a dark console panel for
// the typed heading, the progress bar and the verdict, and below it a shield with a padlock standing on
// a perspective grid that a scan beam sweeps across.
#include <algorithm>
#include <cmath>

#include "art.h"
#include "shield.h"

namespace artgen {

namespace {

constexpr int kWidth = 257;
constexpr int kHeight = 200;
// The panel under the texts (picture column = screen column - 30).
constexpr int kPanelLeft = 0;
constexpr int kPanelRight = 241;
constexpr int kPanelTop = 42;
constexpr int kPanelBottom = 123;
// The groove the progress bar fills: the bar covers picture columns 3..230 of rows 80..82.
constexpr int kGrooveLeft = 1;
constexpr int kGrooveRight = 232;
constexpr int kGrooveTop = 78;
constexpr int kGrooveBottom = 84;
constexpr int kHorizon = 132;
constexpr int kScanRow = 170;

// Distance to the nearest edge of a pointy-topped hexagon mesh of corner radius r (positive inside),
// and the cell that holds (x, y).
float HexEdge(float x, float y, float r, int& cell_row, int& cell_col) {
  const float w = r * 1.7320508f;
  const float row_h = r * 1.5f;
  float best = 1e9f;
  const int row0 = static_cast<int>(std::floor(y / row_h));
  for (int row = row0 - 1; row <= row0 + 1; ++row) {
    const float off = (row & 1) ? w * 0.5f : 0.0f;
    const int col0 = static_cast<int>(std::floor((x - off) / w));
    for (int col = col0 - 1; col <= col0 + 1; ++col) {
      const float dx = std::abs(x - (col * w + off));
      const float dy = std::abs(y - row * row_h);
      const float d = std::max(dx, dx * 0.5f + dy * 0.8660254f);
      if (d < best) {
        best = d;
        cell_row = row;
        cell_col = col;
      }
    }
  }
  return r * 0.8660254f - best;
}

// The picture's colour ramps, taken in this order.
struct IntegrityColours {
  Ramp field, mesh, panel, frame, grid, beam, rim, face, emblem;
  uint8_t ink, groove;
};

IntegrityColours AddIntegrityColours(Picture& p) {
  p.colours[0] = {0, 0};
  IntegrityColours c;
  c.field = p.AddRamp(16, {{0, 2}, {1, 7}, {3, 14}, {6, 20}});
  c.mesh = p.AddRamp(16, {{1, 8}, {8, 24}, {24, 44}, {44, 60}});
  c.panel = p.AddRamp(6, {{0, 1}, {1, 5}});
  c.frame = p.AddRamp(12, {{3, 12}, {14, 32}, {34, 54}, {54, 63}});
  c.grid = p.AddRamp(16, {{1, 6}, {6, 20}, {22, 42}, {44, 58}});
  c.beam = p.AddRamp(16, {{2, 10}, {14, 34}, {40, 58}, {60, 63}});
  c.rim = p.AddRamp(16, {{1, 6}, {6, 22}, {24, 46}, {50, 62}});
  c.face = p.AddRamp(16, {{1, 8}, {4, 20}, {10, 34}, {22, 46}});
  c.emblem = p.AddRamp(16, {{6, 10}, {26, 30}, {48, 48}, {62, 60}});
  c.ink = p.AddColour({0, 2});
  c.groove = p.AddColour({0, 0.6f});
  return c;
}

constexpr uint8_t kYellow = 255;  // the loader makes entry 255 yellow, the colour of the typed text

// How far column x is from the picture's nearer side edge.
float SideDistance(int x) {
  const float fx = static_cast<float>(x);
  return std::min(fx, static_cast<float>(kWidth - 1) - fx);
}

// The field: deep blue, lighter towards the horizon, fading into colour 0 at the sides so that the
// picture sits in the dark screen.
void PaintField(Picture& p, const Ramp& field) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const float fy = static_cast<float>(y);
      float t = 0.25f + 0.6f * SmoothStep(20, static_cast<float>(kHorizon), fy);
      if (y > kHorizon) t = 0.55f - 0.4f * SmoothStep(kHorizon, kHeight, fy);
      p.At(x, y) = field.At(t * SmoothStep(0, 14, SideDistance(x)), x, y);
    }
  }
}

// The hexagon mesh over the field above the panel, fading out downwards, a few cells lit as if the scan
// had just passed them.
void PaintMesh(Picture& p, const Ramp& mesh) {
  for (int y = 0; y < kPanelTop; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const float fy = static_cast<float>(y);
      const float fx = static_cast<float>(x);
      int cell_row = 0, cell_col = 0;
      const float e = HexEdge(fx + 3, fy + 2, 11, cell_row, cell_col);
      const float strength =
          (1.0f - SmoothStep(4, static_cast<float>(kPanelTop), fy)) * SmoothStep(0, 14, SideDistance(x));
      const float glow = 0.5f + 0.5f * std::sin(fx / 23.0f + fy / 17.0f);
      const float lit =
          HashUnit(static_cast<uint32_t>(cell_col + 50), static_cast<uint32_t>(cell_row + 50), 3);
      if (e < 1.0f) {
        p.At(x, y) = mesh.At(strength * (0.45f + 0.5f * glow), x, y);
      } else if (lit > 0.82f) {
        p.At(x, y) =
            mesh.At(strength * (0.25f + 0.35f * Clamp01(1.0f - e / 9.0f)) * (0.6f + 0.4f * glow), x, y);
      } else if (e < 2.2f) {
        p.At(x, y) = mesh.At(strength * 0.22f * glow, x, y);
      }
    }
  }
}

// The perspective grid on the floor under the horizon.
void PaintFloor(Picture& p, const Ramp& grid) {
  const float vanish_x = 128;
  for (int y = kHorizon + 1; y < kHeight; ++y) {
    const float depth = static_cast<float>(y - kHorizon);  // 1 .. 67
    const float z = 600.0f / depth;                        // distance into the floor
    for (int x = 0; x < kWidth; ++x) {
      const float world_x = (static_cast<float>(x) - vanish_x) * z / 100.0f;
      const float fade = SmoothStep(0, 14, SideDistance(x)) * SmoothStep(0, 30, depth);
      const float gx = std::abs(world_x / 4.0f - std::round(world_x / 4.0f)) * 4.0f * 100.0f / z;
      const float gz = std::abs(z / 24.0f - std::round(z / 24.0f)) * 24.0f * depth * depth / 600.0f;
      const float line = std::max(1.0f - gx, 1.0f - gz);
      if (line > 0.0f) p.At(x, y) = grid.At(Clamp01(line) * (0.25f + 0.6f * fade), x, y);
    }
  }
}

// The scan beam crossing the floor, with its glow above and below.
void PaintScanBeam(Picture& p, const Ramp& beam) {
  for (int y = kScanRow - 6; y <= kScanRow + 6; ++y) {
    const float glow = std::exp(-std::abs(static_cast<float>(y - kScanRow)) * 0.55f);
    for (int x = 0; x < kWidth; ++x) {
      const float fade = SmoothStep(0, 24, SideDistance(x));
      const float t = glow * fade * (0.85f + 0.15f * std::sin(static_cast<float>(x) / 5.0f));
      if (t > 0.12f) p.At(x, y) = beam.At(t, x, y);
    }
  }
}

// The console panel under the texts: dark, with a thin frame and bright corner brackets.
void PaintPanel(Picture& p, const Ramp& panel, const Ramp& frame) {
  for (int y = kPanelTop; y <= kPanelBottom; ++y) {
    for (int x = kPanelLeft; x <= kPanelRight; ++x) {
      const bool border = y == kPanelTop || y == kPanelBottom || x == kPanelLeft || x == kPanelRight;
      const float v = static_cast<float>(y - kPanelTop) / (kPanelBottom - kPanelTop);
      p.At(x, y) = border ? frame.At(0.25f + 0.2f * (1.0f - v), x, y) : panel.At(0.9f - 0.8f * v, x, y);
    }
  }
  for (int i = 0; i < 12; ++i) {
    const float t = 1.0f - i / 14.0f;
    for (const int x : {kPanelLeft + i, kPanelRight - i}) {
      p.At(x, kPanelTop) = frame.Flat(t);
      p.At(x, kPanelBottom) = frame.Flat(t * 0.8f);
    }
    for (const int y : {kPanelTop + i, kPanelBottom - i}) {
      p.At(kPanelLeft, y) = frame.Flat(t);
      p.At(kPanelRight, y) = frame.Flat(t * 0.8f);
    }
  }
}

// In the panel: a faint rule under the heading line, the groove the progress bar fills with ticks every
// 16 screen columns, and three status lights in the top right corner, the last lit.
void PaintPanelMarks(Picture& p, const Ramp& frame, uint8_t groove) {
  for (int x = 3; x <= 234; x += 2) p.At(x, 60) = frame.Flat(0.12f);
  for (int y = kGrooveTop; y <= kGrooveBottom; ++y) {
    for (int x = kGrooveLeft; x <= kGrooveRight; ++x) {
      const bool border = y == kGrooveTop || y == kGrooveBottom || x == kGrooveLeft || x == kGrooveRight;
      p.At(x, y) = border ? frame.Flat(y == kGrooveTop ? 0.1f : 0.35f) : groove;
    }
  }
  for (int x = 3; x <= 230; ++x) {
    if (((x + 30) & 15) == 0) {
      p.At(x, kGrooveBottom + 2) = frame.Flat(0.4f);
      p.At(x, kGrooveBottom + 3) = frame.Flat(0.25f);
    }
  }
  for (int i = 0; i < 3; ++i) {
    const int x = 222 + 6 * i;
    p.At(x, 46) = i == 2 ? kYellow : frame.Flat(0.5f);
    p.At(x + 1, 46) = i == 2 ? kYellow : frame.Flat(0.5f);
  }
}

// The horizon line, brightest in the middle.
void PaintHorizon(Picture& p, const Ramp& beam, const Ramp& grid) {
  for (int x = 0; x < kWidth; ++x) {
    const float fx = static_cast<float>(x);
    const float t =
        SmoothStep(0, 60, SideDistance(x)) * (0.55f + 0.45f * std::exp(-std::pow((fx - 128) / 70.0f, 2.0f)));
    p.At(x, kHorizon) = beam.At(t * 0.7f, x, kHorizon);
    p.At(x, kHorizon + 1) = grid.At(t * 0.5f, x, kHorizon + 1);
  }
}

// A halo behind the shield, where it is brighter than what is painted there.
void PaintHalo(Picture& p, const Ramp& beam) {
  const auto brightness = [&](uint8_t i) { return p.colours[i].green + p.colours[i].blue; };
  for (int y = kPanelBottom + 2; y < kHeight; ++y) {
    for (int x = 150; x < kWidth; ++x) {
      const float d = std::hypot(static_cast<float>(x - 200) / 34.0f, static_cast<float>(y - 160) / 40.0f);
      const float glow = std::exp(-std::max(0.0f, d - 0.8f) * 3.5f) * 0.75f;
      const uint8_t halo = beam.At(glow * SmoothStep(0, 14, SideDistance(x)), x, y);
      if (glow > 0.08f && brightness(halo) > brightness(p.At(x, y))) p.At(x, y) = halo;
    }
  }
}

// The shield with its padlock, standing on the floor at the right.
void PaintIntegrityShield(Picture& p, const IntegrityColours& c) {
  ShieldStyle shield;
  shield.centre_x = 200;
  shield.top = 128;
  shield.half_width = 30;
  shield.height = 68;
  shield.rim = c.rim;
  shield.face = c.face;
  shield.emblem = c.emblem;
  shield.ink = c.ink;
  PaintShield(p, shield);
}

}  // namespace

Picture PaintIntegrity() {
  Picture p(kWidth, kHeight);
  const IntegrityColours c = AddIntegrityColours(p);
  PaintField(p, c.field);
  PaintMesh(p, c.mesh);
  PaintFloor(p, c.grid);
  PaintScanBeam(p, c.beam);
  PaintPanel(p, c.panel, c.frame);
  PaintPanelMarks(p, c.frame, c.groove);
  PaintHorizon(p, c.beam, c.grid);
  PaintHalo(p, c.beam);
  PaintIntegrityShield(p, c);
  return p;
}

}  // namespace artgen
