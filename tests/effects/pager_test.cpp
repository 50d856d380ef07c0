// SPDX-License-Identifier: GPL-3.0-or-later
// The pager: the 34 lines as stored, their placement on the screen, and the 128-frame rhythm over the
// 4,352-frame cycle.
#include "effects/pager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "content/contact.h"
#include "font/font.h"
#include "platform/display.h"

namespace {

class PagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPager();
    saved_ = BackBuffer;
    BackBuffer = frame_.data();
  }
  void TearDown() override {
    BackBuffer = saved_;
    ResetPager();
  }

  struct Extent {
    int lit = 0;
    int min_x = kScreenWidth, max_x = -1, min_y = kScreenHeight, max_y = -1;
  };
  Extent LitExtent() const {
    Extent e;
    for (int i = 0; i < kScreenBytes; ++i) {
      if (frame_[i] == 0) continue;
      const int x = i % kScreenWidth, y = i / kScreenWidth;
      ++e.lit;
      e.min_x = std::min(e.min_x, x), e.max_x = std::max(e.max_x, x);
      e.min_y = std::min(e.min_y, y), e.max_y = std::max(e.max_y, y);
    }
    return e;
  }
  // Draws the next frame's pager line onto a clear frame.
  Extent DrawFrame() {
    frame_.fill(0);
    DrawPagerLine();
    return LitExtent();
  }

  std::array<uint8_t, kScreenBytes> frame_{};
  uint8_t* saved_ = nullptr;
};

TEST_F(PagerTest, LinesHoldTheirLeadingSpacesAndTexts) {
  struct Case {
    int index;
    int leading_spaces;
    std::string text;
  };
  const std::string mail = "mail: " + std::string(kGroupEmail);
  const std::string url = "url: " + std::string(kGroupHomePage);
  const Case cases[] = {
      {1, 10, "quorvantis"},
      {3, 0, "the possibilities are endless"},
      {6, 11, "members"},
      {7, 9, "Ruskfield"},
      {8, 1, "webmaster/botmaster/founder"},
      {10, 11, "Quillon"},
      {11, 4, "cracker/coder/founder"},
      {14, 10, "Morrant"},
      {15, 11, "cracker"},
      {16, 10, "couriers"},
      {17, 11, "vexor^"},
      {18, 10, "oldbrook"},
      {21, 4, "irc: #quorvantis/efnet"},
      {23, 2, mail},
      {25, 2, url},
      {28, 4, "we are searching for"},
      {29, 10, "crackers"},
      {31, 3, "contact us to apply for"},
      {32, 7, "trial membership"},
  };
  std::array<bool, kMessageLines> has_text{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(MessageTable[c.index], std::string(c.leading_spaces, ' ') + c.text);
    has_text[c.index] = true;
  }
  // Lengths as stored, the contact lines included.
  EXPECT_EQ(MessageTable[1].size(), 20u);
  EXPECT_EQ(MessageTable[3].size(), 29u);
  EXPECT_EQ(MessageTable[17].size(), 17u);
  EXPECT_EQ(MessageTable[23].size(), 8 + kGroupEmail.size());
  EXPECT_EQ(MessageTable[25].size(), 7 + kGroupHomePage.size());
  for (int index = 0; index < kMessageLines; ++index) {
    if (!has_text[index]) {
      EXPECT_TRUE(MessageTable[index].empty()) << "line " << index;
    }
  }
}

TEST_F(PagerTest, EveryCharacterOfTheTableHasAGlyphOfItsOwn) {
  for (int index = 0; index < kMessageLines; ++index) {
    for (const char c : MessageTable[index]) {
      const bool is_a = c == 'a' || c == 'A';
      EXPECT_TRUE(is_a || GlyphMap[static_cast<uint8_t>(c)] != 0) << "line " << index << " '" << c << "'";
    }
  }
}

TEST_F(PagerTest, EveryLineIsCentredNearColumn171AndStaysOnTheScreen) {
  for (int index = 0; index < kMessageLines; ++index) {
    SCOPED_TRACE(index);
    PagerIndex = static_cast<int16_t>(index);
    const Extent e = DrawFrame();
    if (MessageTable[index].empty()) {
      EXPECT_EQ(e.lit, 0);
      continue;
    }
    EXPECT_GE(e.min_y, 100);
    EXPECT_LE(e.max_y, 106);
    EXPECT_LE(e.max_x, 319);
    // The fixed lines are centred by their leading spaces to within a few pixels (the narrow i of line
    // 21 puts its centre 7 off); the contact lines start two spaces in whatever the address length.
    const bool contact_line = index == 23 || index == 25;
    if (!contact_line) {
      EXPECT_LE(std::abs((e.min_x + e.max_x) / 2 - 171), 7) << "lit columns " << e.min_x << ".." << e.max_x;
    }
    if (index == 3) {
      EXPECT_EQ(e.min_x, 58);   // no leading spaces: the first glyph at 50 + 8
      EXPECT_LE(e.max_x, 288);  // the last glyph at 282: no lit pixel past 288
    }
  }
}

TEST_F(PagerTest, EachLineShowsFor128FramesAndTheTableRepeatsEvery4352Frames) {
  // Frames 1-128: line 0, empty.
  for (int frame = 1; frame <= 128; ++frame) ASSERT_EQ(DrawFrame().lit, 0) << "frame " << frame;
  // Frame 129: line 1, its first lit glyph the q after ten spaces.
  const Extent line_one = DrawFrame();
  EXPECT_EQ(line_one.min_x, 138);
  EXPECT_EQ(line_one.min_y, 100);
  ResetPager();
  for (int frame = 1; frame <= 3 * 4352; ++frame) {
    const int expected_line = ((frame - 1) / 128) % kMessageLines;
    ASSERT_EQ(PagerIndex, expected_line) << "frame " << frame;
    DrawPagerLine();
    ASSERT_EQ(PagerFrameCount, frame % 256) << "frame " << frame;
  }
  EXPECT_EQ(PagerIndex, 0);
}

TEST_F(PagerTest, TableEndAndStartMake256FramesWithoutText) {
  PagerIndex = 33;
  PagerFrameCount = 0;
  for (int frame = 0; frame < 256; ++frame) ASSERT_EQ(DrawFrame().lit, 0) << "frame " << frame;
  EXPECT_EQ(PagerIndex, 1);
  EXPECT_GT(DrawFrame().lit, 0);
}

}  // namespace
