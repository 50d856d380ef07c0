// SPDX-License-Identifier: GPL-3.0-or-later
// The wave tables: four sine curves of 256 integer positions, computed once at start-up so that the
// swing of the logo and the ellipse of the orbiting letters need only table lookups per frame. Entry i
// is A * sin(i / 40.58451) + B rounded half away from zero; 40.58451 is 255 / (2 pi) cut after five
// decimals, so one period spans 255 steps and entry 255 equals entry 0.
#include "effects/wave_tables.h"

#include <cmath>

namespace {

constexpr double kPhaseDivisor = 40.58451;

struct Wave {
  WaveTable* table;
  double amplitude;
  double offset;
};

}  // namespace

WaveTable PanXTable{};
WaveTable PanYTable{};
WaveTable OrbitXTable{};
WaveTable OrbitYTable{};

void BuildWaveTables() {
  const Wave waves[] = {
      {&PanXTable, 300.0, 110.0},
      {&PanYTable, 100.0, -30.0},
      {&OrbitXTable, 130.0, 170.0},
      {&OrbitYTable, 90.0, 90.0},
  };
  for (int i = 0; i < 256; ++i) {
    const double s = std::sin(i / kPhaseDivisor);
    for (const Wave& wave : waves) {
      // std::round takes halves away from zero, by magnitude, for negative values too.
      (*wave.table)[i] = static_cast<int16_t>(std::round(wave.amplitude * s + wave.offset));
    }
  }
}

void ResetWaveTables() {
  PanXTable.fill(0);
  PanYTable.fill(0);
  OrbitXTable.fill(0);
  OrbitYTable.fill(0);
}
