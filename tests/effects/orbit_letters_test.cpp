// SPDX-License-Identifier: GPL-3.0-or-later
// The orbiting letters: which glyph stands where in frames 1 and 97, and the figure's 256-frame period.
#include "effects/orbit_letters.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "effects/wave_tables.h"
#include "font/font.h"
#include "platform/display.h"

namespace {

// A character and the top-left corner of its glyph cell on the screen.
struct Placed {
  char ch;
  int x, y;
};

// Points BackBuffer at a private frame and compares whole frames. The wave tables have to be built
// before the first draw, and the phases reset so that each test starts at frame 1.
class OrbitLettersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWaveTables();
    BuildWaveTables();
    ResetOrbitLetters();
    saved_ = BackBuffer;
    BackBuffer = frame_.data();
  }
  void TearDown() override {
    // frame_ dies with the fixture, so BackBuffer must not keep pointing at it.
    BackBuffer = saved_;
    ResetOrbitLetters();
  }

  // Draws the next frame's letters onto a clear frame.
  void DrawFrame() {
    frame_.fill(0);
    DrawOrbitLetters();
  }

  // The frame holds exactly these glyphs at these top-left corners and nothing else.
  void ExpectExactly(const std::array<Placed, 10>& placed) {
    std::array<uint8_t, kScreenBytes> expected{};
    for (const Placed& p : placed) {
      // The character code selects a glyph number, and that times kGlyphBytes is the glyph's
      // offset. The cast keeps the index from going negative where char is signed.
      const uint8_t* glyph = GlyphTable.data() + GlyphMap[static_cast<uint8_t>(p.ch)] * kGlyphBytes;
      for (int row = 0; row < kGlyphHeight; ++row) {
        for (int column = 0; column < kGlyphWidth; ++column) {
          // Only lit glyph pixels are written, so the blank parts of one cell cannot erase a
          // neighbouring letter.
          if (glyph[row * kGlyphWidth + column]) expected[(p.y + row) * kScreenWidth + p.x + column] = 255;
        }
      }
    }
    for (int i = 0; i < kScreenBytes; ++i) {
      ASSERT_EQ(frame_[i], expected[i]) << "pixel " << i % kScreenWidth << "," << i / kScreenWidth;
    }
  }

  std::array<uint8_t, kScreenBytes> frame_{};
  uint8_t* saved_ = nullptr;
};

// The first five entries are one group and the last five the other, half a period (128 phases)
// further on.
TEST_F(OrbitLettersTest, FirstFramePlacesTheTwoGroupsOnOppositeSidesOfTheEllipse) {
  EXPECT_EQ(OrbitPhaseX, 0);
  EXPECT_EQ(OrbitPhaseY, 64);
  DrawFrame();
  ExpectExactly({{{'.', 170, 180},
                  {'K', 220, 173},
                  {'V', 262, 153},
                  {'Q', 290, 124},
                  {'.', 300, 89},
                  {'.', 168, 0},
                  {'K', 119, 8},
                  {'V', 77, 28},
                  {'Q', 49, 57},
                  {'.', 40, 90}}});
  // Each draw moves both phases on by one after using them, which keeps them 64 apart.
  EXPECT_EQ(OrbitPhaseX, 1);
  EXPECT_EQ(OrbitPhaseY, 65);
}

TEST_F(OrbitLettersTest, Frame97ReadsQvkAlongTheTopAndKvqAlongTheBottom) {
  // These 96 draws pile up on one another in frame_, which does no harm because DrawFrame clears
  // it before the checked frame. The phases arrive at 0 + 96 and 64 + 96. V, 32 phases ahead, is
  // then at 128, where the second group's first dot stood in frame 1: (168, 0).
  for (int frame = 1; frame < 97; ++frame) DrawOrbitLetters();
  EXPECT_EQ(OrbitPhaseX, 96);
  EXPECT_EQ(OrbitPhaseY, 160);
  DrawFrame();
  ExpectExactly({{{'.', 261, 25},
                  {'K', 218, 6},
                  {'V', 168, 0},
                  {'Q', 119, 8},
                  {'.', 77, 28},
                  {'.', 80, 154},
                  {'K', 123, 173},
                  {'V', 170, 180},
                  {'Q', 220, 173},
                  {'.', 262, 153}}});
}

TEST_F(OrbitLettersTest, FigureRepeatsEvery256FramesAndStaysInsideItsArea) {
  DrawFrame();
  const auto first = frame_;
  for (int frame = 2; frame <= 256; ++frame) {
    DrawFrame();
    for (int i = 0; i < kScreenBytes; ++i) {
      if (frame_[i] == 0) continue;
      const int x = i % kScreenWidth, y = i / kScreenWidth;
      // The rightmost corner seen in frame 1 is 300 and the lowest 180. A glyph lights at most
      // seven columns and rows, which gives 306 and 186.
      ASSERT_TRUE(x >= 40 && x <= 306 && y >= 0 && y <= 186)
          << "frame " << frame << " pixel " << x << "," << y;
    }
  }
  // After 256 draws both phases have wrapped to their starting values, so frame 257 has to equal
  // frame 1.
  EXPECT_EQ(OrbitPhaseX, 0);
  EXPECT_EQ(OrbitPhaseY, 64);
  DrawFrame();  // frame 257
  EXPECT_TRUE(frame_ == first);
}

}  // namespace
