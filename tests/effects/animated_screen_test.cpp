// SPDX-License-Identifier: GPL-3.0-or-later
// The animated screen as the intro presents it: the first frames of a headless run of the whole intro,
// checked against the logo it loaded: the window offsets of frames 1 to 3, colour 0 below the logo in
// frame 1, stars only where the logo has colour 0, and the letters, pager and signature on top.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "effects/pager.h"
#include "effects/starfield.h"
#include "effects/wave_tables.h"
#include "hosts/headless/headless_host.h"
#include "intro/run_intro.h"
#include "platform/display.h"
#include "resources/picture.h"
#include "support/program_file.h"

namespace {

using Frame = std::vector<uint8_t>;

struct Offset {
  int x, y;
};

class AnimatedScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ResetIntroState();
    ProgramFileParts parts;
    parts.pictures = MakeSlotPictures(11);
    MountProgramFile(AssembleProgramFile(parts).bytes);

    KeyScript keys;
    keys.trigger = KeyScript::Trigger::kAfterFrame;
    keys.after_frame = kFramesRecorded;
    HeadlessHost host(keys);
    host.on_present = [](uint32_t frame) {
      if (frame <= kFramesRecorded) frames_[frame] = Frame(ScreenMemory, ScreenMemory + kScreenBytes);
    };
    exit_code_ = RunHeadless(host, RunIntro);
    // The run's heap blocks stay valid until the next run: keep a copy of the logo it loaded.
    for (int row = 0; row < kLogoHeight; ++row) logo_[row].assign(LogoRows[row], LogoRows[row] + kLogoWidth);
  }
  static void TearDownTestSuite() {
    frames_.clear();
    ResetIntroState();
  }

  static uint8_t Logo(int x, int y, Offset pan) {
    const int row = y + pan.y, column = x + pan.x;
    if (row < 0 || row >= kLogoHeight || column < 0 || column >= kLogoWidth) return 0;
    return logo_[row][column];
  }

  // The glyph cells drawn over frame n (the seven columns a glyph can light): ten orbiting letters,
  // the pager line and the signature.
  static std::vector<bool> TextCells(int n) {
    std::vector<bool> cells(kScreenBytes, false);
    const auto mark = [&](int x, int y) {
      for (int row = 0; row < 7; ++row) {
        for (int column = 0; column < 7; ++column) cells[(y + row) * kScreenWidth + x + column] = true;
      }
    };
    for (const int d : {0, 16, 32, 48, 64, 128, 144, 160, 176, 192}) {
      mark(OrbitXTable[(n - 1 + d) % 256], OrbitYTable[(64 + n - 1 + d) % 256]);
    }
    for (int k = 1; k <= 29; ++k) mark(50 + 8 * k, 100);
    for (int k = 1; k <= 7; ++k) mark(257 + 8 * k, 193);
    return cells;
  }

  static constexpr uint32_t kFramesRecorded = 3;
  static inline std::map<uint32_t, Frame> frames_;
  static inline std::array<std::vector<uint8_t>, kLogoHeight> logo_;
  static inline int exit_code_ = -1;
};

TEST_F(AnimatedScreenTest, FramesShowTheLogoAtTheOffsetsOfTheFirstThreeFrames) {
  ASSERT_EQ(exit_code_, 0);
  ASSERT_EQ(frames_.size(), kFramesRecorded);
  const Offset offsets[] = {{0, 0}, {110, -30}, {117, -25}};
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(testing::Message() << "frame " << n);
    const Frame& frame = frames_[n];
    const auto text = TextCells(n);
    int wrong = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        const uint8_t shown = frame[y * kScreenWidth + x];
        const uint8_t logo = Logo(x, y, offsets[n - 1]);
        const bool star_or_text = shown == 255 && (logo == 0 || text[y * kScreenWidth + x]);
        if (shown != logo && !star_or_text && ++wrong <= 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << " shows " << int{shown} << ", the logo " << int{logo};
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(AnimatedScreenTest, FirstFrameHasColourZeroBelowTheLogoExceptForStarsAndText) {
  ASSERT_EQ(frames_.count(1), 1u);
  const Frame& frame = frames_[1];
  for (int y = 142; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const uint8_t shown = frame[y * kScreenWidth + x];
      ASSERT_TRUE(shown == 0 || shown == 255) << "pixel " << x << "," << y;
    }
  }
  // The signature's last lit column is the screen's last one.
  bool lit_at_319 = false;
  for (int y = 193; y < kScreenHeight; ++y) lit_at_319 |= frame[y * kScreenWidth + 319] == 255;
  EXPECT_TRUE(lit_at_319);
}

TEST_F(AnimatedScreenTest, FirstFrameShowsExactlyTheInitialStarsThatLieOnColourZero) {
  ASSERT_EQ(frames_.count(1), 1u);
  const Frame& frame = frames_[1];
  const auto text = TextCells(1);
  ResetStarfield();
  InitStars();  // the field is the same on every run
  std::set<std::pair<int, int>> expected;
  for (int i = 0; i < kStarCount; ++i) {
    const int x = Stars.x[i], y = Stars.y[i];
    if (Logo(x, y, {0, 0}) == 0 && !text[y * kScreenWidth + x]) expected.insert({x, y});
  }
  std::set<std::pair<int, int>> shown;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (text[y * kScreenWidth + x]) continue;
      if (frame[y * kScreenWidth + x] == 255 && Logo(x, y, {0, 0}) == 0) shown.insert({x, y});
    }
  }
  EXPECT_EQ(shown, expected);
  EXPECT_GT(expected.size(), 50u);  // rows 142-199 alone hold many of them
}

}  // namespace
