// SPDX-License-Identifier: GPL-3.0-or-later
// The starfield: 256 single-pixel stars drifting leftward at speeds 1 to 4 behind the logo. A star is
// plotted in colour 255 only where the logo pass left colour 0, then moves; one that leaves the left edge
// comes back up to 639 pixels beyond the right edge at a random height and speed. The random numbers
// come from a 32-bit linear congruential generator whose seed starts at 0 and is never reseeded, so every
// run shows the same field.
#include "effects/starfield.h"

#include <cstring>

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

using I16x8 = int16_t __attribute__((vector_size(16)));
using U16x8 = uint16_t __attribute__((vector_size(16)));
using U8x8 = uint8_t __attribute__((vector_size(8)));

// 0xFF for the background colour, 0 for every other.
struct BackgroundMask {
  uint8_t of[256];
};
constexpr BackgroundMask MakeBackgroundMask() {
  BackgroundMask mask{};
  mask.of[kBackground] = 0xFF;
  return mask;
}
constexpr BackgroundMask kBackgroundMask = MakeBackgroundMask();

template <typename Vector>
Vector Load(const int16_t* p) {
  Vector v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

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
  // Eight stars at a time, without branches on what the picture holds: first where each star plots and
  // in what colour, then the plots in star order, then the moves. A star beyond the right edge plots
  // colour 0 onto a byte of row 0 of its own (column i for star i) instead, which writes back what is
  // there. Only the respawns, in star order, take the generator's numbers.
  alignas(16) uint16_t at[kStarCount];
  alignas(16) uint8_t colour[kStarCount];
  const U16x8 lane = {0, 1, 2, 3, 4, 5, 6, 7};
  for (int i = 0; i < kStarCount; i += 8) {
    const I16x8 x = Load<I16x8>(&Stars.x[i]);
    const U16x8 y = Load<U16x8>(&Stars.y[i]);
    const I16x8 on = x < kScreenWidth;  // every bit set in the lanes of stars on the screen
    const U16x8 offset = y * kScreenWidth + __builtin_convertvector(x, U16x8);
    const U16x8 own = lane + static_cast<uint16_t>(i);
    const U16x8 on_bits = __builtin_convertvector(on, U16x8);
    const U16x8 where = (offset & on_bits) | (own & ~on_bits);
    std::memcpy(&at[i], &where, sizeof where);
    const U8x8 shown = __builtin_convertvector(on, U8x8) & kStarColour;
    std::memcpy(&colour[i], &shown, sizeof shown);
  }
  uint8_t* const frame = BackBuffer;
  for (int i = 0; i < kStarCount; ++i) {
    // The background's mask looked up: written as a choice, the compiler makes it a branch on the
    // picture, and as a compare, its flags tie each star's plot to the one before.
    uint8_t& pixel = frame[at[i]];
    const uint8_t was = pixel;
    pixel = static_cast<uint8_t>(was | (colour[i] & kBackgroundMask.of[was]));
  }
  I16x8 left_edge = {};  // the sign bits of every star's new x
  for (int i = 0; i < kStarCount; i += 8) {
    const I16x8 x = Load<I16x8>(&Stars.x[i]) - Load<I16x8>(&Stars.speed[i]);
    std::memcpy(&Stars.x[i], &x, sizeof x);
    left_edge |= x;
  }
  int16_t any_left = 0;
  for (int k = 0; k < 8; ++k) any_left = static_cast<int16_t>(any_left | left_edge[k]);
  if (any_left >= 0) return;
  // Four stars' x at a time, each star of a four with its sign bit set respawned in order.
  constexpr uint64_t kSignBits = 0x8000800080008000;
  for (int i = 0; i < kStarCount; i += 4) {
    uint64_t four;
    std::memcpy(&four, &Stars.x[i], sizeof four);
    if ((four & kSignBits) == 0) continue;
    for (int k = i; k < i + 4; ++k) {
      if (Stars.x[k] < 0) PlaceStar(k, static_cast<int16_t>(NextRandom(kRespawnSpread) + kScreenWidth));
    }
  }
}

void ResetStarfield() {
  Stars = StarField{};
  RandomSeed = 0;
}
