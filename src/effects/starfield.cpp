// SPDX-License-Identifier: GPL-3.0-or-later
// The starfield: 256 single-pixel stars drifting leftward at speeds 1 to 4 behind the logo. A star is
// plotted in colour 255 only where the logo pass left colour 0, then moves; one that leaves the left edge
// comes back up to 639 pixels beyond the right edge at a random height and speed. The random numbers
// come from a 32-bit linear congruential generator whose seed starts at 0 and is never reseeded, so every
// run shows the same field.
#include "effects/starfield.h"

#include "platform/display.h"

StarField Stars{};
uint32_t RandomSeed = 0;

namespace {

constexpr uint32_t kRandomMultiplier = 134775813;  // 08088405h
constexpr uint32_t kRandomIncrement = 1;
constexpr uint8_t kStarColour = 255;
constexpr uint8_t kBackground = 0;
constexpr uint16_t kRespawnSpread = 640;
constexpr int16_t kSpeedChoices = 4;

void PlaceStar(int i, int16_t x) {
  Stars.x[i] = x;
  Stars.y[i] = static_cast<int16_t>(NextRandom(kScreenHeight));
  Stars.speed[i] = static_cast<int16_t>(NextRandom(kSpeedChoices) + 1);
}

}  // namespace

uint16_t NextRandom(uint16_t n) {
  RandomSeed = RandomSeed * kRandomMultiplier + kRandomIncrement;  // mod 2^32 by unsigned wrap
  return static_cast<uint16_t>((uint64_t{RandomSeed} * n) >> 32);
}

void InitStars() {
  for (int i = 0; i < kStarCount; ++i) PlaceStar(i, static_cast<int16_t>(NextRandom(kScreenWidth)));
}

void StepStars() {
  // Without branches on what the picture holds: a star off the screen's right edge plots into a byte
  // of its own instead, and a star over the logo writes back what was there.
  uint8_t off_screen[kStarCount] = {};
  for (int i = 0; i < kStarCount; ++i) {
    const int16_t x = Stars.x[i];
    uint8_t& pixel = x < kScreenWidth ? BackBuffer[Stars.y[i] * kScreenWidth + x] : off_screen[i];
    pixel = pixel == kBackground ? kStarColour : pixel;
    Stars.x[i] = static_cast<int16_t>(x - Stars.speed[i]);
    if (Stars.x[i] < 0) PlaceStar(i, static_cast<int16_t>(NextRandom(kRespawnSpread) + kScreenWidth));
  }
}

void ResetStarfield() {
  Stars = StarField{};
  RandomSeed = 0;
}
