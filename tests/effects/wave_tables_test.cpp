// SPDX-License-Identifier: GPL-3.0-or-later
// The wave tables: the telling entries, the extremes and the entries where rounding is easy to get wrong.
#include "effects/wave_tables.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class WaveTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWaveTables();
    BuildWaveTables();
  }
};

TEST_F(WaveTablesTest, TellingEntriesHoldTheirValues) {
  struct Case {
    int i;
    int16_t pan_x, pan_y, orbit_x, orbit_y;
  };
  const Case cases[] = {
      {0, 110, -30, 170, 90},   {1, 117, -28, 173, 92},   {2, 125, -25, 176, 94},    {16, 225, 8, 220, 125},
      {32, 323, 41, 262, 154},  {48, 388, 63, 290, 173},  {64, 410, 70, 300, 180},   {100, 298, 33, 252, 146},
      {128, 106, -31, 168, 89}, {155, -78, -93, 88, 34},  {160, -105, -102, 77, 25}, {192, -190, -130, 40, 0},
      {224, -98, -99, 80, 28},  {254, 103, -32, 167, 88}, {255, 110, -30, 170, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.i);
    EXPECT_EQ(PanXTable[c.i], c.pan_x);
    EXPECT_EQ(PanYTable[c.i], c.pan_y);
    EXPECT_EQ(OrbitXTable[c.i], c.orbit_x);
    EXPECT_EQ(OrbitYTable[c.i], c.orbit_y);
  }
}

// Each table reaches both ends of its range exactly, on these runs of entries and nowhere else.
TEST_F(WaveTablesTest, ExtremesAreReachedOnExactlyTheirRunsOfEntries) {
  struct Case {
    const char* name;
    const WaveTable* table;
    int16_t high;
    int high_first, high_last;
    int16_t low;
    int low_first, low_last;
  };
  const Case cases[] = {
      {"PanXTable", &PanXTable, 410, 62, 66, -190, 189, 193},
      {"PanYTable", &PanYTable, 70, 60, 67, -130, 188, 195},
      {"OrbitXTable", &OrbitXTable, 300, 61, 67, 40, 188, 194},
      {"OrbitYTable", &OrbitYTable, 180, 60, 68, 0, 187, 195},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WaveTable& t = *c.table;
    EXPECT_EQ(*std::max_element(t.begin(), t.end()), c.high);
    EXPECT_EQ(*std::min_element(t.begin(), t.end()), c.low);
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(t[i] == c.high, i >= c.high_first && i <= c.high_last) << "entry " << i;
      EXPECT_EQ(t[i] == c.low, i >= c.low_first && i <= c.low_last) << "entry " << i;
    }
  }
}

TEST_F(WaveTablesTest, RoundingTakesHalvesAwayFromZeroByMagnitude) {
  EXPECT_EQ(PanYTable[128], -31);    // from -31.232: truncation toward minus infinity would give -32
  EXPECT_EQ(PanXTable[155], -78);    // from -78.077
  EXPECT_EQ(OrbitXTable[100], 252);  // from 251.50009, the closest entry above a half
  EXPECT_EQ(OrbitXTable[155], 88);   // from 88.49990, the closest entry below a half
  EXPECT_EQ(OrbitYTable[187], 0);    // from 0.49303: never negative
}

// The divisor makes one period 255 steps long: entry 255 repeats the offset of entry 0. A divisor of
// 256 / (2 pi) would leave entry 255 below it.
TEST_F(WaveTablesTest, LastEntryRepeatsTheOffsetSoTheWrapShowsItTwice) {
  EXPECT_EQ(PanXTable[255], PanXTable[0]);
  EXPECT_EQ(PanYTable[255], PanYTable[0]);
  EXPECT_EQ(OrbitXTable[255], OrbitXTable[0]);
  EXPECT_EQ(OrbitYTable[255], OrbitYTable[0]);
  EXPECT_EQ(PanXTable[254], 103);
  EXPECT_EQ(PanYTable[254], -32);
}

}  // namespace
