// SPDX-License-Identifier: GPL-3.0-or-later
// The text-mode font and the text screen as it is seen: the glyphs' shape rules, and the closing page
// rendered as the monitor shows it (also written to /tmp/closing_page.ppm for a look).
#include "monitor/text_font.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "intro/closing_page.h"
#include "monitor/monitor_image.h"
#include "platform/console.h"
#include "support/screen_run.h"

namespace {

bool Lit(uint8_t ch, int row, int column) { return (TextFont8x16[ch][row] & (0x80 >> column)) != 0; }

int LowestLitRow(uint8_t ch) {
  int lowest = -1;
  for (int row = 0; row < 16; ++row) lowest = TextFont8x16[ch][row] ? row : lowest;
  return lowest;
}

int HighestLitRow(uint8_t ch) {
  for (int row = 0; row < 16; ++row) {
    if (TextFont8x16[ch][row]) return row;
  }
  return -1;
}

TEST(TextFontTest, EveryPrintableCharacterHasItsOwnGlyphAndTheSpacesAreBlank) {
  std::set<std::array<uint8_t, 16>> seen;
  for (int ch = 0; ch < 256; ++ch) {
    const auto& glyph = TextFont8x16[ch];
    const bool blank = glyph == std::array<uint8_t, 16>{};
    if (ch > 32 && ch < 127) {
      EXPECT_FALSE(blank) << "'" << static_cast<char>(ch) << "' is blank";
      EXPECT_TRUE(seen.insert(glyph).second) << "'" << static_cast<char>(ch) << "' repeats another glyph";
    } else if (ch == 0 || ch == 32 || ch == 255) {
      EXPECT_TRUE(blank) << "code " << ch;  // 255 is the no-break space
    }
  }
}

// The letters, box drawing, blocks and signs of code page 437, as release pages draw with them.
TEST(TextFontTest, TheUpperHalfOfCodePage437HasAGlyphForEveryCode) {
  std::set<std::array<uint8_t, 16>> seen;
  for (int ch = 128; ch < 255; ++ch) {
    EXPECT_NE(TextFont8x16[ch], (std::array<uint8_t, 16>{})) << "code " << ch;
    seen.insert(TextFont8x16[ch]);
  }
  EXPECT_GT(seen.size(), 120u) << "nearly every code its own glyph";
  // The double lines are double: ═ has two strokes where ─ has one.
  EXPECT_NE(TextFont8x16[0xCD], TextFont8x16[0xC4]);
  EXPECT_NE(TextFont8x16[0xBA], TextFont8x16[0xB3]);
  // The blocks fill their part of the cell exactly.
  for (int row = 0; row < 16; ++row) {
    EXPECT_EQ(TextFont8x16[0xDB][row], 0xFF);
    EXPECT_EQ(TextFont8x16[0xDC][row], row < 8 ? 0x00 : 0xFF);
    EXPECT_EQ(TextFont8x16[0xDD][row], 0xF0);
  }
}

TEST(TextFontTest, GlyphsKeepClearOfTheCellEdgesExceptTheUnderscore) {
  for (int ch = 33; ch < 127; ++ch) {
    EXPECT_EQ(TextFont8x16[ch][15], 0) << "'" << static_cast<char>(ch) << "' touches the row below";
    if (ch == '_') continue;
    for (int row = 0; row < 16; ++row)
      EXPECT_FALSE(Lit(ch, row, 7)) << "'" << static_cast<char>(ch) << "' row " << row;
  }
}

TEST(TextFontTest, CapitalsAndDigitsStandOnOneLineAndOnlyTheDescendersGoBelowIt) {
  constexpr int kBaseline = 11;  // the last row of a capital
  for (const char ch : std::string("ABCDEFGHIJKLMNOPRSTUVWXYZ0123456789")) {
    EXPECT_EQ(HighestLitRow(ch), 2) << ch;
    EXPECT_EQ(LowestLitRow(ch), kBaseline) << ch;
  }
  for (const char ch : std::string("acemnorsuvwxz")) {
    EXPECT_EQ(HighestLitRow(ch), 5) << ch;
    EXPECT_EQ(LowestLitRow(ch), kBaseline) << ch;
  }
  for (const char ch : std::string("gjpqy")) EXPECT_GE(LowestLitRow(ch), 13) << ch;
  for (const char ch : std::string("bdhklt")) EXPECT_LT(HighestLitRow(ch), 5) << ch;
}

TEST(TextFontTest, TheLeftmostDotIsBit7) {
  // 'L' has its stem on the left and its foot reaching right; '/' rises to the right.
  EXPECT_TRUE(Lit('L', 5, 1));
  EXPECT_FALSE(Lit('L', 5, 5));
  EXPECT_TRUE(Lit('L', 11, 6));
  EXPECT_TRUE(Lit('/', HighestLitRow('/'), 6));
  EXPECT_TRUE(Lit('/', LowestLitRow('/'), 0));
}

void ClosingPageOnTextScreen() {
  SetVideoMode(kModeText);
  ClearTextScreen();
  PrintClosingPage();
}

// The page's texts come from the program file, like every screen's.
class TextScreenImageTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    MountRelease(Verdict::kPassed);
  }
};

TEST_F(TextScreenImageTest, TheClosingPageRendersCellByCellInLightGreyOnBlack) {
  HeadlessHost host(KeyScript{KeyScript::Trigger::kNever});
  ASSERT_EQ(RunHeadless(host, ClosingPageOnTextScreen), 0);
  MonitorState state;
  CaptureMonitorState(state);
  std::vector<uint32_t> argb;
  int width = 0;
  int height = 0;
  RenderMonitorImage(state, argb, width, height);
  ASSERT_EQ(width, 720);
  ASSERT_EQ(height, 400);
  {
    // For a look: a PPM file any viewer opens.
    std::vector<uint8_t> rgb(argb.size() * 3);
    ArgbToBytes(argb.data(), argb.size(), PixelBytes::kRgb, rgb.data());
    std::ofstream look("/tmp/closing_page.ppm", std::ios::binary);
    look << "P6\n" << width << ' ' << height << "\n255\n";
    look.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  }

  const uint32_t black = 0xFF000000u;
  const DacColor grey = StandardTextColours()[7];
  const uint32_t light_grey = 0xFF000000u | uint32_t{WidenDacComponent(grey.red)} << 16 |
                              uint32_t{WidenDacComponent(grey.green)} << 8 | WidenDacComponent(grey.blue);
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const uint8_t ch = TextMemory[row * kTextColumns + column].ch;
      int lit = 0;
      for (int line = 0; line < 16; ++line) {
        for (int dot = 0; dot < 9; ++dot) {
          const uint32_t pixel = argb[static_cast<size_t>(row * 16 + line) * width + column * 9 + dot];
          ASSERT_TRUE(pixel == black || pixel == light_grey) << "row " << row << " column " << column;
          const bool expected = dot < 8 && Lit(ch, line, dot);
          ASSERT_EQ(pixel == light_grey, expected) << "'" << ch << "' row " << row << " column " << column;
          lit += expected;
        }
      }
      EXPECT_EQ(lit > 0, ch != ' ') << "row " << row << " column " << column;
    }
  }
}

}  // namespace
