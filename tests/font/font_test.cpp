// SPDX-License-Identifier: GPL-3.0-or-later
// The font: the glyph map's classes, the glyph pictures, transparent drawing into the BackBuffer and
// typing onto the screen with its pauses.
#include "font/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "content/group_texts.h"
#include "hosts/headless/headless_host.h"
#include "platform/console.h"
#include "platform/display.h"

namespace {

// Checks the font in three layers: the tables as raw data, drawing into memory, and typing on a
// headless run. The drawing tests point BackBuffer at a frame owned by the fixture and compare it
// with a second copy taken before drawing. The typing tests hand RunHeadless a function without
// arguments, so the text reaches it through a global set beforehand, and then read the host's
// timeline or the screen. GlyphByte supplies the expected pixels for both, so the table tests are
// the ground the later ones stand on.
constexpr uint8_t kLit = 255;

// Glyphs lie one after another, each stored row by row with one byte per pixel. Row 2, column 3 of
// glyph 1 is byte 56 + 2 * 8 + 3 = 75.
uint8_t GlyphByte(int glyph, int row, int column) {
  return GlyphTable[glyph * kGlyphBytes + row * kGlyphWidth + column];
}

// ---------------------------------------------------------------------------------------------------
// The glyph map

TEST(GlyphMap, LettersOfBothCasesShareTheirAlphabeticalGlyph) {
  for (int letter = 0; letter < 26; ++letter) {
    SCOPED_TRACE(static_cast<char>('A' + letter));
    EXPECT_EQ(GlyphMap['A' + letter], letter);
    EXPECT_EQ(GlyphMap['a' + letter], letter);
  }
}

TEST(GlyphMap, DigitsAndPunctuationHaveTheirOwnGlyphs) {
  struct Case {
    uint8_t code;
    uint8_t glyph;
  };
  // Line feed, carriage return and both angle brackets share the blank glyph 39, so they take up a
  // cell without showing anything.
  const Case cases[] = {
      {' ', 26}, {'0', 27}, {'5', 32}, {'9', 36}, {'!', 37}, {',', 38}, {'\n', 39}, {'\r', 39}, {'<', 39},
      {'>', 39}, {'/', 40}, {'.', 41}, {'#', 42}, {':', 43}, {'@', 44}, {'^', 45},  {'_', 46},
  };
  for (const Case& c : cases) EXPECT_EQ(GlyphMap[c.code], c.glyph) << "code " << int{c.code};
  for (int digit = 0; digit < 10; ++digit) EXPECT_EQ(GlyphMap['0' + digit], 27 + digit);
}

TEST(GlyphMap, EveryCodeWithoutAGlyphOfItsOwnDrawsAsA) {
  // The codes with a deliberate mapping. The string ends before the literal's terminating null, so
  // code 0 is not found in it and is checked by the loop too.
  const std::string own = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz 0123456789!,\n\r<>/.#:@^_";
  for (int code = 0; code < 256; ++code) {
    if (own.find(static_cast<char>(code)) != std::string::npos) continue;
    // Entry 0 is also the glyph of A, so an unmapped code shows a visible A and not a gap.
    EXPECT_EQ(GlyphMap[code], 0) << "code " << code;
  }
  // Tested without consulting the list above, so adding one of these characters to it by mistake
  // cannot hide a changed mapping.
  for (const char c : std::string_view("-?();\"'")) EXPECT_EQ(GlyphMap[static_cast<uint8_t>(c)], 0) << c;
  for (int code = 128; code < 256; ++code) EXPECT_EQ(GlyphMap[code], 0) << "code " << code;
}

// ---------------------------------------------------------------------------------------------------
// The glyphs

TEST(GlyphTable, EveryGlyphKeepsColumnSevenClearAndHoldsOnlyClearOrLitBytes) {
  for (int glyph = 0; glyph < kGlyphCount; ++glyph) {
    for (int row = 0; row < kGlyphHeight; ++row) {
      // Characters stand 8 pixels apart, so column 7 is the gap between them. It also lets a glyph
      // stand at x = 313, where column 7 would be x = 320, the first pixel of the next row.
      EXPECT_EQ(GlyphByte(glyph, row, 7), 0) << "glyph " << glyph << " row " << row;
      for (int column = 0; column < kGlyphWidth; ++column) {
        const uint8_t b = GlyphByte(glyph, row, column);
        EXPECT_TRUE(b == 0 || b == kLit) << "glyph " << glyph << " row " << row << " column " << column;
      }
    }
  }
}

TEST(GlyphTable, OnlyTheSpaceAndTheBlankGlyphAreEntirelyClear) {
  for (int glyph = 0; glyph < kGlyphCount; ++glyph) {
    const auto* begin = GlyphTable.data() + glyph * kGlyphBytes;
    const bool clear = std::all_of(begin, begin + kGlyphBytes, [](uint8_t b) { return b == 0; });
    // Comparing the two conditions checks both directions: glyphs 26 and 39 have no lit pixel, and
    // every other glyph has at least one.
    EXPECT_EQ(clear, glyph == 26 || glyph == 39) << "glyph " << glyph;
  }
}

// A few glyphs whose shapes are easy to get wrong, pixel by pixel.
TEST(GlyphTable, GlyphsMatchTheirPictures) {
  struct Case {
    char ch;
    // One string per glyph row, eight characters wide, with '#' for a lit pixel and '.' for a
    // clear one.
    std::array<const char*, 7> rows;
  };
  const Case cases[] = {
      {'A', {"######..", "......#.", "......#.", "..#####.", "......#.", "......#.", "......#."}},
      {'Q', {".#####..", "#.....#.", "#.....#.", "#.....#.", "#...#.#.", "#....##.", ".#####.."}},
      {'4', {"#.......", "#..#....", "#..#....", ".######.", "...#....", "...#....", "...#...."}},
      {'@', {"........", "..####..", ".#....#.", ".#....#.", ".#.###..", ".#....#.", "..####.."}},
      {'J', {"..####..", "........", "....#...", "....#...", "....#...", ".#..#...", "..##...."}},
      {'N', {".##...#.", "#..#..#.", "#..#..#.", "#..#..#.", "#..#..#.", "#..#..#.", "#...##.."}},
      {'!', {"........", "...#....", "...#....", "...#....", "........", "...#....", "...#...."}},
      {'_', {"........", "........", "........", "........", "........", "........", ".######."}},
  };
  for (const Case& c : cases) {
    const int glyph = GlyphMap[static_cast<uint8_t>(c.ch)];
    for (int row = 0; row < kGlyphHeight; ++row) {
      std::string drawn;
      for (int column = 0; column < kGlyphWidth; ++column) drawn += GlyphByte(glyph, row, column) ? '#' : '.';
      EXPECT_EQ(drawn, c.rows[row]) << "'" << c.ch << "' row " << row;
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Drawing into the BackBuffer

class DrawTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = BackBuffer;
    // Neighbouring bytes differ by 7, so a misplaced or opaque pixel stands out. The pattern
    // passes through all 256 values, including 255 at offset 36, where a lit pixel changes
    // nothing.
    for (int i = 0; i < kScreenBytes; ++i) frame_[i] = static_cast<uint8_t>(i * 7 + 3);  // a busy picture
    std::memcpy(before_.data(), frame_.data(), kScreenBytes);
    BackBuffer = frame_.data();
  }
  // Without this, BackBuffer would keep pointing into a fixture that is about to be destroyed.
  void TearDown() override { BackBuffer = saved_; }

  // Clears both copies together, so that ChangedOffsets afterwards lists exactly the lit pixels.
  // Over the busy picture it would miss those that land on a byte already at 255.
  void ClearFrame() {
    frame_.fill(0);
    before_.fill(0);
  }
  uint8_t At(int x, int y) const { return frame_[y * kScreenWidth + x]; }
  uint8_t Before(int x, int y) const { return before_[y * kScreenWidth + x]; }
  // Offsets come in ascending order and count as y * kScreenWidth + x, so callers recover the
  // position by remainder and division.
  std::vector<int> ChangedOffsets() const {
    std::vector<int> changed;
    for (int i = 0; i < kScreenBytes; ++i) {
      if (frame_[i] != before_[i]) changed.push_back(i);
    }
    return changed;
  }

  std::array<uint8_t, kScreenBytes> frame_{};
  std::array<uint8_t, kScreenBytes> before_{};
  uint8_t* saved_ = nullptr;
};

// Every glyph, in the middle and at the corners of the safe area (the last one ends at the frame's
// last byte): only its lit pixels change, whatever lies underneath shows through the rest.
TEST_F(DrawTextTest, GlyphChangesOnlyItsLitPixelsAndLetsThePictureShowThrough) {
  struct Position {
    int16_t x, y;
  };
  // At x = 312 the whole cell fits the row, while at 313 only columns 0 to 6 do. From (313, 193)
  // the last usable pixel is 199 * 320 + 319 = 63999.
  const Position positions[] = {{100, 50}, {0, 0}, {313, 0}, {0, 193}, {312, 193}, {313, 193}};
  for (int code = 0; code < 256; ++code) {
    const int glyph = GlyphMap[code];
    for (const Position& p : positions) {
      SCOPED_TRACE(testing::Message() << "code " << code << " at " << p.x << "," << p.y);
      DrawGlyph(static_cast<uint8_t>(code), p.x, p.y);
      for (int offset = 0; offset < kScreenBytes; ++offset) {
        // Position relative to the cell. A pixel spilling over the right edge lands at the start
        // of the next row, where x is negative, so it counts as outside the cell and must be
        // unchanged.
        const int x = offset % kScreenWidth - p.x, y = offset / kScreenWidth - p.y;
        const bool in_cell = x >= 0 && x < kGlyphWidth && y >= 0 && y < kGlyphHeight;
        const bool lit = code != ' ' && in_cell && GlyphByte(glyph, y, x) != 0;
        // An assertion and not an expectation, so that one wrong glyph stops the test and does not
        // print a message for thousands of pixels.
        ASSERT_EQ(frame_[offset], lit ? kLit : before_[offset]) << "cell pixel " << x << "," << y;
      }
      // Puts the picture back, since lit pixels left by one glyph would be taken for errors of the
      // next.
      std::memcpy(frame_.data(), before_.data(), kScreenBytes);
    }
  }
}

TEST_F(DrawTextTest, SpacesBlanksAndEmptyTextsDrawNothing) {
  for (const std::string_view text :
       {std::string_view(""), std::string_view("   "), std::string_view("\n\r<>")}) {
    // Runs over the busy picture on purpose: a blank drawn as solid zeros would alter it here but
    // stay unseen on a cleared frame.
    DrawText(40, 40, text);
    EXPECT_TRUE(ChangedOffsets().empty()) << "text \"" << text << "\"";
  }
  DrawGlyph(' ', 0, 0);
  EXPECT_TRUE(ChangedOffsets().empty());
}

TEST_F(DrawTextTest, LowerAndUpperCaseAndUnmappedCodesDrawTheExpectedShapes) {
  ClearFrame();
  DrawText(0, 0, "q");
  DrawText(0, 10, "Q");
  DrawText(0, 20, "-");
  DrawText(0, 30, "A");
  // Where char is signed, code 200 arrives as -56, so the lookup must go through an unsigned value
  // or it would read before the start of the map.
  DrawText(0, 40, std::string(1, static_cast<char>(200)));
  for (int row = 0; row < kGlyphHeight; ++row) {
    for (int x = 0; x < kScreenWidth; ++x) {
      EXPECT_EQ(At(x, row), At(x, 10 + row)) << "q against Q at " << x << "," << row;
      EXPECT_EQ(At(x, 20 + row), At(x, 30 + row)) << "- against A at " << x << "," << row;
      EXPECT_EQ(At(x, 40 + row), At(x, 30 + row)) << "code 200 against A at " << x << "," << row;
    }
  }
}

TEST_F(DrawTextTest, FirstCharacterStandsEightPixelsRightOfThePosition) {
  ClearFrame();
  DrawText(0, 0, "H");  // H lights column 0 of its glyph on every row
  for (int x = 0; x < 8; ++x) EXPECT_EQ(At(x, 0), 0) << "column " << x;
  for (int row = 0; row < kGlyphHeight; ++row) EXPECT_EQ(At(8, row), kLit) << "row " << row;
}

TEST_F(DrawTextTest, SignatureOccupiesColumns265To319AndRows193To199) {
  ClearFrame();
  // Character k, counted from 1, stands at 257 + 8k: the 'Q' at 265 and the 'n', the seventh, at
  // 257 + 56 = 313.
  DrawText(257, 193, "Quillon");
  // The bounds start outside the frame on the wrong side, so a text that draws nothing fails the
  // checks below.
  int min_x = kScreenWidth, max_x = -1, min_y = kScreenHeight, max_y = -1;
  for (const int offset : ChangedOffsets()) {
    const int x = offset % kScreenWidth, y = offset / kScreenWidth;
    min_x = std::min(min_x, x), max_x = std::max(max_x, x);
    min_y = std::min(min_y, y), max_y = std::max(max_y, y);
  }
  EXPECT_EQ(min_x, 265);
  EXPECT_EQ(max_x, 319);  // the 'n' lights column 6 of the last glyph at 313
  EXPECT_EQ(min_y, 193);
  EXPECT_EQ(max_y, 199);
  // Character k at 257 + 8k: the 'l' (k = 4, 5) lights column 0 of its glyph, at 289 and 297.
  for (const int x : {289, 297}) EXPECT_EQ(At(x, 193), kLit) << "column " << x;
}

// ---------------------------------------------------------------------------------------------------
// Typing onto the screen

int64_t PauseTotalMs(const HeadlessHost& host) {
  int64_t total = 0;
  for (const auto& event : host.Timeline()) {
    if (event.event == "pause") total += event.value;
  }
  return total;
}

int PauseCount(const HeadlessHost& host) {
  return static_cast<int>(std::count_if(host.Timeline().begin(), host.Timeline().end(),
                                        [](const TimelineEvent& e) { return e.event == "pause"; }));
}

// Must be set before each run. It is only a view, so the characters have to outlive the run, as
// the string literals used here do.
std::string_view g_typed_text;

void TypeTheText() { TypeText(10, 20, g_typed_text); }

TEST(TypeText, EveryCharacterButTheSpaceCostsFiftySixOneMillisecondPauses) {
  struct Case {
    std::string_view text;
    int pauses;
  };
  // The first text has 29 characters, two of them spaces, which leaves 27 * 56 = 1,512 pauses.
  const Case cases[] = {
      {"Checking release integrity...", 27 * 56},
      {"", 0},
      {"    ", 0},
      {"\n\r<>", 4 * 56},  // clear glyphs still cost their time
      {"a b", 2 * 56},
      {"-?", 2 * 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    HeadlessHost host(KeyScript{.trigger = KeyScript::Trigger::kNever});
    g_typed_text = c.text;
    ASSERT_EQ(RunHeadless(host, TypeTheText), 0);
    EXPECT_EQ(PauseCount(host), c.pauses);
    EXPECT_EQ(PauseTotalMs(host), c.pauses);  // every pause is 1 ms
    // The host's clock has moved by the pauses alone, so typing spends no other time.
    EXPECT_EQ(host.NowNs(), int64_t{c.pauses} * 1'000'000);
  }
}

TEST(TypeText, TypedTextLeavesTheSameLitPixelsAsDrawnText) {
  static std::array<uint8_t, kScreenBytes> drawn{};
  // The array is static and keeps its contents between calls, so a repeated run of the test has to
  // clear it again.
  drawn.fill(0);
  uint8_t* saved = BackBuffer;
  BackBuffer = drawn.data();
  DrawText(10, 20, "Mail: 4@x.org!");
  BackBuffer = saved;

  HeadlessHost host(KeyScript{.trigger = KeyScript::Trigger::kNever});
  g_typed_text = "Mail: 4@x.org!";
  ASSERT_EQ(RunHeadless(host, TypeTheText), 0);  // the run starts from a cleared screen
  // Compares the whole screen, so stray pixels and a different starting offset would both show.
  EXPECT_EQ(0, std::memcmp(drawn.data(), ScreenMemory, kScreenBytes));
}

// Watches the screen at every pause of a typed glyph.
class SnapshotHost : public HeadlessHost {
 public:
  SnapshotHost() : HeadlessHost(KeyScript{.trigger = KeyScript::Trigger::kNever}) {}
  // Typing stands still while it pauses, so each copy holds what was written before that pause.
  // The screen must be copied because the next step writes into the same memory.
  void OnPause(uint16_t ms) override {
    HeadlessHost::OnPause(ms);
    snapshots.emplace_back(ScreenMemory, ScreenMemory + kScreenBytes);
  }
  std::vector<std::vector<uint8_t>> snapshots;
};

constexpr int kTypeX = 100;
constexpr int kTypeY = 60;
void TypeOneGlyph() { TypeGlyph('H', kTypeX, kTypeY); }

TEST(TypeGlyph, BuildsRowsTopToBottomEachLeftToRightOnePositionPerPause) {
  SnapshotHost host;
  ASSERT_EQ(RunHeadless(host, TypeOneGlyph), 0);
  // The loops below index snapshots 0 to 55, so a wrong count has to end the test here.
  ASSERT_EQ(host.snapshots.size(), 56u);
  const int glyph = GlyphMap['H'];
  for (int pause = 0; pause < 56; ++pause) {
    const auto& screen = host.snapshots[pause];
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int column = 0; column < kGlyphWidth; ++column) {
        // A position is written before its pause, so snapshot 0 already holds position 0. Snapshot
        // 9 holds all of row 0 and columns 0 and 1 of row 1.
        const bool typed = row * kGlyphWidth + column <= pause;
        const uint8_t expected = typed && GlyphByte(glyph, row, column) ? kLit : 0;
        ASSERT_EQ(screen[(kTypeY + row) * kScreenWidth + kTypeX + column], expected)
            << "after pause " << pause + 1 << ", row " << row << " column " << column;
      }
    }
  }
  // After 8 pauses row 0 is complete and nothing of row 1 shows yet (H lights columns 0 and 6 there).
  const auto& after_eight = host.snapshots[7];
  EXPECT_EQ(after_eight[kTypeY * kScreenWidth + kTypeX + 6], kLit);
  // Column 0 of row 1 is position 8, which first appears in snapshots[8].
  EXPECT_EQ(after_eight[(kTypeY + 1) * kScreenWidth + kTypeX], 0);
}

// The characters a group's texts may hold on the graphics screens are exactly those with a glyph of
// their own (the packer and the intro's texts reader both keep to the list; every other draws as A).
TEST(Font, TheCharactersTheTextsMayHoldAreThoseWithAGlyphOfTheirOwn) {
  for (int c = 0; c < 256; ++c) {
    const bool own = c >= 0x20 && c < 0x7F && (GlyphMap[static_cast<size_t>(c)] != 0 || c == 'A' || c == 'a');
    EXPECT_EQ(HasFontGlyph(static_cast<char32_t>(c)), own) << "code " << c;
  }
}

}  // namespace
