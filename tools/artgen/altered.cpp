// The altered picture: the integrity shield split by a crack and knocked apart, between two bands of
// warning stripes, under a glitching "ALTERED" with its colour planes torn apart; scan lines and broken
// rows over a black field. Entry 255 is the bright cyan of the report typed afterwards on entry 0.
#include <cmath>

#include "art.h"
#include "shield.h"

namespace artgen {

namespace {

constexpr int kWidth = 155;
constexpr int kHeight = 200;
constexpr int kStripeBand = 16;
constexpr uint8_t kReportColour = 255;

// The crack: x position of the break at row y, a jagged line down the shield.
float CrackX(int y, int centre) {
  const float fy = static_cast<float>(y);
  return static_cast<float>(centre) + 5.0f * std::sin(fy / 6.0f) + 3.0f * std::sin(fy / 2.3f + 1.3f) +
         (HashUnit(static_cast<uint32_t>(y / 3), 0, 41) - 0.5f) * 6.0f;
}

}  // namespace

Picture PaintAltered() {
  Picture p(kWidth, kHeight);
  p.colours[0] = {0, 0};
  p.colours[kReportColour] = {63, 63};
  const Ramp field = p.AddRamp(16, {{0, 1}, {3, 6}, {8, 10}});
  const Ramp acid = p.AddRamp(16, {{8, 2}, {34, 6}, {56, 14}, {63, 30}});
  const Ramp rim = p.AddRamp(24, {{1, 6}, {6, 22}, {24, 46}, {50, 62}});
  const Ramp face = p.AddRamp(24, {{1, 8}, {4, 20}, {10, 34}, {22, 46}});
  const Ramp emblem = p.AddRamp(24, {{6, 10}, {26, 30}, {48, 48}, {62, 60}});
  const Ramp torn_green = p.AddRamp(8, {{10, 0}, {63, 8}});
  const Ramp torn_blue = p.AddRamp(8, {{0, 14}, {18, 63}});
  const uint8_t ink = p.AddColour({0, 1});
  const uint8_t crack_glow = p.AddColour({40, 50});

  // Field with scan lines and a few noisy blocks.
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

  // The shield, painted whole into a scratch picture, then broken along the crack: the right part
  // drops and slides away.
  Picture whole(kWidth, kHeight);
  whole.pixels.assign(whole.pixels.size(), 0);
  ShieldStyle shield;
  shield.centre_x = 77;
  shield.top = 52;
  shield.half_width = 50;
  shield.height = 118;
  shield.rim = rim;
  shield.face = face;
  shield.emblem = emblem;
  shield.ink = ink;
  PaintShield(whole, shield);
  constexpr int kShiftX = 6;
  constexpr int kShiftY = 7;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t left = whole.At(x, y);
      if (left != 0 && static_cast<float>(x) < CrackX(y, shield.centre_x) - 1.0f) p.At(x, y) = left;
      const int sx = x - kShiftX;
      const int sy = y - kShiftY;
      if (whole.Inside(sx, sy)) {
        const uint8_t right = whole.At(sx, sy);
        if (right != 0 && static_cast<float>(sx) > CrackX(sy, shield.centre_x) + 1.0f) p.At(x, y) = right;
      }
    }
  }
  // The glowing edge of the break and a few splinters.
  for (int y = shield.top; y < shield.top + shield.height; ++y) {
    const int cx = static_cast<int>(std::lround(CrackX(y, shield.centre_x)));
    if (whole.Inside(cx - 2, y) && whole.At(cx - 2, y) != 0 && (y & 3) != 0) p.At(cx - 1, y) = crack_glow;
  }
  Random splinters(2024);
  for (int i = 0; i < 14; ++i) {
    const int y = shield.top + 20 + splinters.Below(shield.height - 30);
    const int x = static_cast<int>(CrackX(y, shield.centre_x)) + 2 + splinters.Below(6);
    const int len = 2 + splinters.Below(4);
    for (int k = 0; k < len; ++k) p.Set(x + k, y + k / 2, (k == 0) ? crack_glow : ink);
  }

  // Warning stripes top and bottom.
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
      p.At(x, y) = lip ? acid.Flat(0.35f) : (lit ? acid.At(shade, x, y) : ink);
    }
  }

  // "ALTERED", twice the font's size, with a dark shadow and its green and blue planes torn apart.
  const int text_x = (kWidth - 7 * 16) / 2 - 16 + 1;
  constexpr int kTextY = 26;
  Picture text(kWidth, kHeight);
  DrawFontText(text, text_x, kTextY, "ALTERED", 1, 2);
  auto lit = [&](int x, int y) { return text.Inside(x, y) && text.At(x, y) != 0; };
  for (int y = kTextY - 2; y < kTextY + 18; ++y) {
    // Two rows slip sideways, as on a broken signal.
    const int slip = (y == kTextY + 5 || y == kTextY + 6) ? 3 : 0;
    for (int x = 0; x < kWidth; ++x) {
      const int sx = x - slip;
      if (lit(sx, y)) p.At(x, y) = kReportColour;
      else if (lit(sx + 2, y)) p.At(x, y) = torn_green.Flat(0.55f);
      else if (lit(sx - 2, y)) p.At(x, y) = torn_blue.Flat(0.6f);
      else if (lit(sx - 1, y - 2) || lit(sx, y - 2)) p.At(x, y) = ink;
    }
  }

  // Broken rows: a few lines shifted sideways across the whole picture.
  for (const int y : {63, 64, 97, 131, 132, 133, 158}) {
    const int shift = 4 + static_cast<int>(Hash(static_cast<uint32_t>(y), 1, 3) % 9);
    std::vector<uint8_t> row(p.pixels.begin() + y * kWidth, p.pixels.begin() + (y + 1) * kWidth);
    for (int x = 0; x < kWidth; ++x) p.At(x, y) = row[static_cast<size_t>((x + kWidth - shift) % kWidth)];
  }
  return p;
}

}  // namespace artgen
