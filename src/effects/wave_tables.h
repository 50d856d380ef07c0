// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

using WaveTable = std::array<int16_t, 256>;
extern WaveTable PanXTable;
extern WaveTable PanYTable;
extern WaveTable OrbitXTable;
extern WaveTable OrbitYTable;

// Must run before StepPan or DrawOrbitLetters reads the tables, whose entries are all 0 until
// then.
void BuildWaveTables();
void ResetWaveTables();
