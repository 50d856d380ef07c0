// SPDX-License-Identifier: GPL-3.0-or-later
// The animated screen over a synthetic logo like the real one, for the benchmarks: lettering and shading
// in many colours with colour 0 between and around the letters, so about half of it lets the stars
// through. Leaves the intro's state fresh, the tables built and the stars placed.
#pragma once

#include <cstdint>

#include "effects/starfield.h"
#include "effects/wave_tables.h"
#include "intro/run_intro.h"
#include "platform/display.h"
#include "resources/picture.h"

// Returns the frame the passes draw into (the BackBuffer).
inline uint8_t* PrepareSyntheticAnimation() {
  alignas(64) static uint8_t frame[kScreenBytes];
  alignas(64) static uint8_t logo[kLogoHeight][kLogoWidth];
  ResetIntroState();
  for (int row = 0; row < kLogoHeight; ++row) {
    for (int column = 0; column < kLogoWidth; ++column) {
      const int letter_column = column % 71;
      const bool stroke = (letter_column < 14 || letter_column > 56 || (row > 60 && row < 80)) && row > 12 &&
                          row < 130 && letter_column < 64;
      logo[row][column] = stroke ? static_cast<uint8_t>(16 + (row + column / 4) % 200) : 0;
    }
    LogoRows[row] = logo[row];
  }
  BackBuffer = frame;
  BuildWaveTables();
  InitStars();
  return frame;
}
