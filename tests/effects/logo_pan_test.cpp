// SPDX-License-Identifier: GPL-3.0-or-later
// The swinging logo: every byte of the frame at a given offset, the edges of the window at the ends of
// the pan ranges, and the sequence of offsets frame by frame.
#include "effects/logo_pan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "effects/wave_tables.h"
#include "platform/display.h"
#include "resources/picture.h"

namespace {

// A logo whose pixels differ from their neighbours and from colour 0 almost everywhere, with a few
// pixels of colour 0 inside it.
uint8_t LogoPixel(int row, int column) {
  if ((row * 31 + column * 17) % 97 == 0) return 0;
  return static_cast<uint8_t>(1 + (row * 7 + column * 3) % 255);
}

class LogoPanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int row = 0; row < kLogoHeight; ++row) {
      for (int column = 0; column < kLogoWidth; ++column) logo_[row][column] = LogoPixel(row, column);
      saved_rows_[row] = LogoRows[row];
      LogoRows[row] = logo_[row].data();
    }
    saved_buffer_ = BackBuffer;
    frame_.fill(0xCD);  // anything DrawLogo fails to write stays visible
    BackBuffer = frame_.data();
    ResetLogoPan();
    ResetWaveTables();
    BuildWaveTables();
  }
  void TearDown() override {
    BackBuffer = saved_buffer_;
    std::copy(saved_rows_.begin(), saved_rows_.end(), LogoRows);
    ResetLogoPan();
  }

  uint8_t At(int x, int y) const { return frame_[y * kScreenWidth + x]; }

  // What the screen shows at (x, y): logo pixel (x + pan_x, y + pan_y), colour 0 outside the logo.
  static uint8_t Expected(int x, int y, int pan_x, int pan_y) {
    const int row = y + pan_y, column = x + pan_x;
    if (row < 0 || row >= kLogoHeight || column < 0 || column >= kLogoWidth) return 0;
    return LogoPixel(row, column);
  }

  static std::array<std::array<uint8_t, kLogoWidth>, kLogoHeight> logo_;
  static std::array<uint8_t, kScreenBytes> frame_;
  std::array<uint8_t*, kLogoHeight> saved_rows_{};
  uint8_t* saved_buffer_ = nullptr;
};

std::array<std::array<uint8_t, kLogoWidth>, kLogoHeight> LogoPanTest::logo_{};
std::array<uint8_t, kScreenBytes> LogoPanTest::frame_{};

TEST_F(LogoPanTest, FrameShowsTheLogoThroughTheWindowByteForByte) {
  struct Case {
    int16_t pan_x, pan_y;
  };
  const Case cases[] = {
      {0, 0},       {110, -30}, {117, -25}, {-190, 0},   {410, 0}, {0, -130},  {0, 70},
      {-190, -130}, {410, 70},  {-190, 70}, {410, -130}, {248, 0}, {249, -58}, {-1, -1},
  };
  // Every pan of the tables as well.
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (int phase = 0; phase < 256; ++phase) all.push_back({PanXTable[phase], PanYTable[phase]});
  for (const Case& c : all) {
    SCOPED_TRACE(testing::Message() << "pan (" << c.pan_x << ", " << c.pan_y << ")");
    frame_.fill(0xCD);
    PanX = c.pan_x;
    PanY = c.pan_y;
    DrawLogo();
    int wrong = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        if (At(x, y) != Expected(x, y, c.pan_x, c.pan_y) && ++wrong <= 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << int{At(x, y)} << ", expected "
                        << int{Expected(x, y, c.pan_x, c.pan_y)};
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(LogoPanTest, WindowEdgesAtTheEndsOfThePanRanges) {
  PanX = -190;
  PanY = 0;
  DrawLogo();
  EXPECT_EQ(At(190, 0), LogoPixel(0, 0));
  EXPECT_EQ(At(189, 0), 0);

  PanX = 410;
  DrawLogo();
  EXPECT_EQ(At(157, 5), LogoPixel(5, 567));  // the last logo column shown, never a column 568
  EXPECT_EQ(At(158, 5), 0);

  PanX = 0;
  PanY = -130;
  DrawLogo();
  EXPECT_EQ(At(3, 130), LogoPixel(0, 3));
  EXPECT_EQ(At(3, 129), 0);

  PanY = 70;
  DrawLogo();
  EXPECT_EQ(At(3, 71), LogoPixel(141, 3));
  EXPECT_EQ(At(3, 72), 0);

  PanY = 0;
  DrawLogo();
  for (int y = 142; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) ASSERT_EQ(At(x, y), 0) << "pixel " << x << "," << y;
  }
}

TEST_F(LogoPanTest, OffsetsFollowThePanTablesFromTheSecondFrameOn) {
  struct Shown {
    int16_t x, y;
  };
  std::vector<Shown> shown;  // the offsets DrawLogo sees in frames 1, 2, ...
  for (int frame = 1; frame <= 600; ++frame) {
    shown.push_back({PanX, PanY});
    StepPan();
  }
  EXPECT_EQ(shown[0].x, 0);
  EXPECT_EQ(shown[0].y, 0);
  EXPECT_EQ(shown[1].x, 110);
  EXPECT_EQ(shown[1].y, -30);
  EXPECT_EQ(shown[2].x, 117);
  EXPECT_EQ(shown[2].y, -25);
  for (int n = 2; n <= 600; ++n) {
    ASSERT_EQ(shown[n - 1].x, PanXTable[(n - 2) % 256]) << "frame " << n;
    ASSERT_EQ(shown[n - 1].y, PanYTable[(2 * (n - 2)) % 256]) << "frame " << n;
  }
  // The horizontal phase wraps after frame 257 (entry 255) into frame 258 (entry 0): 110 twice.
  EXPECT_EQ(shown[256].x, 110);
  EXPECT_EQ(shown[257].x, 110);
  // The vertical phase wraps from entry 254 (frame 129) to entry 0 (frame 130).
  EXPECT_EQ(shown[128].y, -32);
  EXPECT_EQ(shown[129].y, -30);
  // The pair repeats every 256 frames and sweeps the full ranges.
  for (int n = 2; n + 256 <= 600; ++n) {
    ASSERT_EQ(shown[n - 1].x, shown[n + 255].x);
    ASSERT_EQ(shown[n - 1].y, shown[n + 255].y);
  }
  const auto [min_x, max_x] =
      std::minmax_element(shown.begin() + 1, shown.end(), [](Shown a, Shown b) { return a.x < b.x; });
  const auto [min_y, max_y] =
      std::minmax_element(shown.begin() + 1, shown.end(), [](Shown a, Shown b) { return a.y < b.y; });
  EXPECT_EQ(min_x->x, -190);
  EXPECT_EQ(max_x->x, 410);
  EXPECT_EQ(min_y->y, -130);
  EXPECT_EQ(max_y->y, 70);
}

TEST_F(LogoPanTest, PhasesStepOneAndTwoAndWrapAt256) {
  for (int k = 0; k < 255; ++k) StepPan();
  EXPECT_EQ(PanPhaseX, 255);
  EXPECT_EQ(PanPhaseY, 254);
  StepPan();
  EXPECT_EQ(PanPhaseX, 0);
  EXPECT_EQ(PanPhaseY, 0);
  ResetLogoPan();
  EXPECT_EQ(PanX, 0);
  EXPECT_EQ(PanY, 0);
  EXPECT_EQ(PanPhaseX, 0);
  EXPECT_EQ(PanPhaseY, 0);
}

}  // namespace
