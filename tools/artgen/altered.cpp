// SPDX-License-Identifier: GPL-3.0-or-later
// The altered picture: the integrity shield split by a crack and knocked apart, between two bands of
// warning stripes, under a glitching "ALTERED" with its colour planes torn apart; scan lines and broken
// rows over a black field. Entry 255 is the bright cyan of the report typed afterwards on entry 0.
#include <algorithm>
#include <cmath>

#include "art.h"
#include "shield.h"

namespace artgen {

namespace {

constexpr int kWidth = 155;
constexpr int kHeight = 200;
constexpr int kStripeBand = 16;
constexpr uint8_t kReportColour = 255;

// The crack: a jagged line down the shield, straight pieces between points every few rows.
class Crack {
 public:
  Crack(int centre, int top, int bottom) : top_(top) {
    Random random(77);
    for (int y = top; y <= bottom + kStep; y += kStep) {
      points_.push_back(static_cast<float>(centre) + static_cast<float>(random.Below(15) - 7));
    }
  }
  float X(int y) const {
    const float at =
        std::clamp(static_cast<float>(y - top_) / kStep, 0.0f, static_cast<float>(points_.size() - 1));
    const size_t i = std::min(static_cast<size_t>(at), points_.size() - 2);
    const float f = at - static_cast<float>(i);
    return points_[i] + (points_[i + 1] - points_[i]) * f;
  }

 private:
  static constexpr int kStep = 7;
  int top_;
  std::vector<float> points_;
};

// The altered picture lands on the integrity screen without a clear, and its palette recolours what
// stays visible beside it: the entries the integrity picture uses show its colours again, drained to a
// dim alarm green, so the whole screen seems to turn at once. Then the picture's own ramps, in this
// order.
struct AlteredColours {
  Ramp field, acid, rim, face, emblem, torn_green, torn_blue;
  uint8_t ink, crack_glow;
};

AlteredColours AddAlteredColours(Picture& p) {
  p.colours[0] = {0, 0};
  p.colours[kReportColour] = {63, 63};
  const Picture integrity = PaintIntegrity();
  for (int i = 1; i < integrity.next_free_entry; ++i) {
    const ScreenColour c = integrity.colours[static_cast<size_t>(i)];
    const float level = 0.5f * (c.green + c.blue);
    p.colours[static_cast<size_t>(i)] = {level * 0.8f, level * 0.3f};
  }
  p.next_free_entry = integrity.next_free_entry;
  AlteredColours c;
  c.field = p.AddRamp(12, {{0, 1}, {3, 6}, {8, 10}});
  c.acid = p.AddRamp(16, {{8, 2}, {34, 6}, {56, 14}, {63, 30}});
  c.rim = p.AddRamp(16, {{2, 3}, {12, 8}, {36, 20}, {60, 36}});
  c.face = p.AddRamp(16, {{0, 4}, {4, 12}, {12, 24}, {26, 38}});
  c.emblem = p.AddRamp(16, {{4, 4}, {18, 14}, {42, 30}, {63, 50}});
  c.torn_green = p.AddRamp(6, {{10, 0}, {63, 8}});
  c.torn_blue = p.AddRamp(6, {{0, 14}, {18, 63}});
  c.ink = p.AddColour({0, 1});
  c.crack_glow = p.AddColour({50, 56});
  return c;
}

// The black field with scan lines and a few noisy blocks.
void PaintScanLines(Picture& p, const Ramp& field) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      float t = (y & 1) ? 0.15f : 0.35f;
      t += 0.25f * std::exp(-std::pow((static_cast<float>(y) - 110) / 60.0f, 2.0f));
      if (HashUnit(static_cast<uint32_t>(x / 9), static_cast<uint32_t>(y / 3), 7) > 0.93f) {
        t += 0.5f * HashUnit(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 8);
      }
      p.At(x, y) = field.At(t, x, y);
    }
  }
}

ShieldStyle AlteredShield(const AlteredColours& c) {
  ShieldStyle shield;
  shield.centre_x = 77;
  shield.top = 54;
  shield.half_width = 48;
  shield.height = 114;
  shield.rim = c.rim;
  shield.face = c.face;
  shield.emblem = c.emblem;
  shield.ink = c.ink;
  return shield;
}

// The shield, painted whole into a scratch picture, then broken along the crack: the left part lifts
// away, the right part drops and slides off; the break glows on both edges.
void PaintBrokenShield(Picture& p, const ShieldStyle& shield, const Crack& crack, uint8_t crack_glow) {
  Picture whole(kWidth, kHeight);
  whole.pixels.assign(whole.pixels.size(), 0);
  PaintShield(whole, shield);
  struct Piece {
    int dx, dy;
    bool left;
  };
  for (const Piece piece : {Piece{-4, -2, true}, Piece{5, 6, false}}) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const int sx = x - piece.dx;
        const int sy = y - piece.dy;
        if (!whole.Inside(sx, sy) || whole.At(sx, sy) == 0) continue;
        const float edge = static_cast<float>(sx) - crack.X(sy);
        if (piece.left ? edge < -1.5f : edge > 1.5f) {
          const bool rim_of_break = piece.left ? edge > -3.0f : edge < 3.0f;
          p.At(x, y) = rim_of_break ? crack_glow : whole.At(sx, sy);
        }
      }
    }
  }
}

// Splinters falling out of the break.
void PaintSplinters(Picture& p, const ShieldStyle& shield, const Crack& crack, const AlteredColours& c) {
  Random splinters(2024);
  for (int i = 0; i < 10; ++i) {
    const int y = shield.top + 30 + splinters.Below(shield.height - 20);
    const int x = static_cast<int>(crack.X(y)) + splinters.Below(5) - 1;
    const int size = 1 + splinters.Below(3);
    for (int k = 0; k < size; ++k) {
      for (int j = 0; j <= k; ++j) p.Set(x + j, y + k, j == 0 ? c.crack_glow : c.emblem.Flat(0.3f));
    }
  }
}

// Bands of warning stripes at the top and the bottom.
void PaintWarningStripes(Picture& p, const AlteredColours& c) {
  for (int y = 0; y < kHeight; ++y) {
    const bool top_band = y >= 2 && y < 2 + kStripeBand;
    const bool bottom_band = y >= kHeight - 2 - kStripeBand && y < kHeight - 2;
    if (!top_band && !bottom_band) continue;
    for (int x = 0; x < kWidth; ++x) {
      const int phase = (x + y) % 16;
      const bool lit = phase < 8;
      const int band_y = top_band ? y - 2 : y - (kHeight - 2 - kStripeBand);
      const bool lip = band_y == 0 || band_y == kStripeBand - 1;
      const float shade = 0.55f + 0.45f * std::sin(3.14159f * (band_y + 0.5f) / kStripeBand);
      p.At(x, y) = lip ? c.acid.Flat(0.35f) : (lit ? c.acid.At(shade, x, y) : c.ink);
    }
  }
}

// "ALTERED", twice the font's size, with a dark shadow and its green and blue planes torn apart; two
// rows slip sideways, as on a broken signal.
void PaintTornTitle(Picture& p, const AlteredColours& c) {
  const int text_x = (kWidth - 7 * 16) / 2 - 16 + 1;
  constexpr int kTextY = 26;
  Picture text(kWidth, kHeight);
  DrawFontText(text, text_x, kTextY, "ALTERED", 1, 2);
  auto lit = [&](int x, int y) { return text.Inside(x, y) && text.At(x, y) != 0; };
  for (int y = kTextY - 2; y < kTextY + 18; ++y) {
    const int slip = (y == kTextY + 5 || y == kTextY + 6) ? 3 : 0;
    for (int x = 0; x < kWidth; ++x) {
      const int sx = x - slip;
      if (lit(sx, y))
        p.At(x, y) = kReportColour;
      else if (lit(sx + 2, y))
        p.At(x, y) = c.torn_green.Flat(0.55f);
      else if (lit(sx - 2, y))
        p.At(x, y) = c.torn_blue.Flat(0.6f);
      else if (lit(sx - 1, y - 2) || lit(sx, y - 2))
        p.At(x, y) = c.ink;
    }
  }
}

// Broken rows: a few lines shifted sideways across the whole picture.
void ShiftBrokenRows(Picture& p) {
  for (const int y : {63, 64, 97, 131, 132, 133, 158}) {
    const int shift = 4 + static_cast<int>(Hash(static_cast<uint32_t>(y), 1, 3) % 9);
    std::vector<uint8_t> row(p.pixels.begin() + y * kWidth, p.pixels.begin() + (y + 1) * kWidth);
    for (int x = 0; x < kWidth; ++x) p.At(x, y) = row[static_cast<size_t>((x + kWidth - shift) % kWidth)];
  }
}

}  // namespace

Picture PaintAltered() {
  Picture p(kWidth, kHeight);
  const AlteredColours c = AddAlteredColours(p);
  PaintScanLines(p, c.field);
  const ShieldStyle shield = AlteredShield(c);
  const Crack crack(shield.centre_x - 4, shield.top, shield.top + shield.height);
  PaintBrokenShield(p, shield, crack, c.crack_glow);
  PaintSplinters(p, shield, crack, c);
  PaintWarningStripes(p, c);
  PaintTornTitle(p, c);
  ShiftBrokenRows(p);
  return p;
}

}  // namespace artgen
