// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

// The count must stay a multiple of 8, because StepStars loads and stores eight stars at a time.
inline constexpr int kStarCount = 256;

struct StarField {
  std::array<int16_t, kStarCount> x;
  std::array<int16_t, kStarCount> y;
  std::array<int16_t, kStarCount> speed;
};
extern StarField Stars;
extern uint32_t RandomSeed;

uint16_t NextRandom(uint16_t n);
void InitStars();
void StepStars();
void ResetStarfield();
