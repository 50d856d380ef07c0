// SPDX-License-Identifier: GPL-3.0-or-later
// The text console: cursor movement, wrap in column 80, scrolling past row 25, CR/LF and the clear.
#include <string>

#include "fresh_platform.h"

namespace {

// Prints through PrintText and PrintLine, then reads the result back from the cells of TextMemory,
// the cursor and the host's timeline. The cells lie row after row, so a position is row *
// kTextColumns + column. InitConsole picks up the console's colours from the screen, so a test
// that wants other colours changes the cell first and calls it again. Rows are compared without
// their trailing blanks, which makes an untouched row equal to the empty string.
std::string RowText(int row) {
  std::string text;
  for (int column = 0; column < kTextColumns; ++column)
    text += static_cast<char>(TextMemory[row * kTextColumns + column].ch);
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

uint8_t AttrAt(int column, int row) { return TextMemory[row * kTextColumns + column].attr; }

class ConsoleTest : public FreshPlatform {
 protected:
  void SetUp() override {
    FreshPlatform::SetUp();
    InitConsole();
  }
};

TEST_F(ConsoleTest, WritingInColumn80MovesTheCursorToTheNextRow) {
  PrintText(std::string(79, 'a'));
  EXPECT_EQ(ConsoleCursor().column, 79);
  EXPECT_EQ(ConsoleCursor().row, 0);
  // The 80th character wraps at once, without waiting for a 81st.
  PrintText("b");
  EXPECT_EQ(ConsoleCursor().column, 0);
  EXPECT_EQ(ConsoleCursor().row, 1);
  PrintText("c");
  EXPECT_EQ(RowText(0), std::string(79, 'a') + "b");
  EXPECT_EQ(RowText(1), "c");
}

TEST_F(ConsoleTest, AFullRowFollowedByALineBreakLeavesAnEmptyRow) {
  // The 80 characters already move the cursor to row 1, and the line break then moves it on to row
  // 2.
  PrintLine(std::string(80, 'x'));
  PrintText("next");
  EXPECT_EQ(RowText(1), "");
  EXPECT_EQ(RowText(2), "next");
}

TEST_F(ConsoleTest, CarriageReturnAndLineFeedMoveTheCursorSeparately) {
  // The carriage return only goes back to column 0; "cd" stays because nothing overwrites it.
  PrintText("abcd\rXY");
  EXPECT_EQ(RowText(0), "XYcd");
  PrintText("\nZ");  // line feed keeps the column
  EXPECT_EQ(RowText(1), "  Z");
  PrintLine("");  // carriage return, line feed
  EXPECT_EQ(ConsoleCursor().column, 0);
  EXPECT_EQ(ConsoleCursor().row, 2);
}

TEST_F(ConsoleTest, WritingPastTheLastRowScrollsTextAndAttributesUp) {
  // The console colours come from the cell under the cursor, blink bit cleared.
  TextMemory[0].attr = 0x9E;
  // SetUp has already read the colours, so they must be read again after the change: 0x9E without
  // its top bit is 0x1E.
  InitConsole();
  EXPECT_EQ(ConsoleAttribute(), 0x1E);
  TextMemory[5 * kTextColumns + 70] = TextCell{'#', 0x4F};  // a cell written by someone else
  for (int i = 0; i < kTextRows; ++i) PrintLine("line " + std::to_string(i));
  // 25 line breaks: the cursor stays on the last row and the screen has moved up by one.
  EXPECT_EQ(ConsoleCursor().row, kTextRows - 1);
  EXPECT_EQ(RowText(0), "line 1");
  EXPECT_EQ(RowText(23), "line 24");
  EXPECT_EQ(RowText(24), "");
  EXPECT_EQ(TextMemory[4 * kTextColumns + 70], (TextCell{'#', 0x4F}));
  EXPECT_EQ(AttrAt(0, 0), 0x1E);
  // The row that scrolls in must be blank in the console's own colours, including under the
  // foreign cell's column.
  for (int column = 0; column < kTextColumns; ++column) {
    EXPECT_EQ(TextMemory[24 * kTextColumns + column], (TextCell{' ', 0x1E})) << "column " << column;
  }
}

TEST_F(ConsoleTest, WrapOnTheLastRowScrolls) {
  // These 24 lines leave the cursor at the start of row 24 with nothing scrolled yet, so the one
  // scroll comes from the wrap.
  for (int i = 0; i < kTextRows - 1; ++i) PrintLine(std::string("r").append(std::to_string(i)));
  PrintText(std::string(80, 'w'));
  EXPECT_EQ(ConsoleCursor().row, kTextRows - 1);
  EXPECT_EQ(ConsoleCursor().column, 0);
  EXPECT_EQ(RowText(23), std::string(80, 'w'));
  EXPECT_EQ(RowText(0), "r1");
}

TEST_F(ConsoleTest, ClearTextScreenBlanksInTheConsoleColoursAndHomesTheCursor) {
  TextMemory[0].attr = 0x17;
  InitConsole();
  PrintLine("some text");
  PrintText("more");
  ClearTextScreen();
  EXPECT_EQ(ConsoleCursor().column, 0);
  EXPECT_EQ(ConsoleCursor().row, 0);
  for (const TextCell& cell : TextMemory) ASSERT_EQ(cell, (TextCell{' ', 0x17}));
}

TEST_F(ConsoleTest, InitConsoleLeavesTextModesAndSwitchesFromGraphics) {
  SetVideoMode(kModeText);
  PrintText("kept");
  InitConsole();
  EXPECT_EQ(RowText(0), "kept");
  // This time the mode is not a text mode, so InitConsole has to set one.
  SetVideoMode(kModeGraphics);
  InitConsole();
  EXPECT_EQ(CurrentVideoMode(), kModeText);
}

TEST_F(ConsoleTest, EveryWriteIsInTheTimelineWithItsRow) {
  PrintLine("first");
  PrintText("second \"quoted\"");
  const auto& timeline = host.Timeline();
  ASSERT_EQ(timeline.size(), 2u);
  EXPECT_EQ(timeline[0].event, "text");
  EXPECT_EQ(timeline[0].text, "first");
  EXPECT_EQ(timeline[1].text, "second \"quoted\"");
  // The value is the row, so the second write is one higher than the first.
  EXPECT_EQ(timeline[1].value, timeline[0].value + 1);
  EXPECT_NE(host.TimelineJsonLines().find(R"("text": "second \"quoted\"")"), std::string::npos);
}

}  // namespace
