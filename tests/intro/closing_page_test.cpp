// SPDX-License-Identifier: GPL-3.0-or-later
// The closing page: its 25 rows on the text screen, their layout, no scrolling, the last row without a
// line break, and a break request acted on after the first row.
#include "intro/closing_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "content/contact.h"
#include "platform/console.h"
#include "platform/process.h"
#include "support/screen_run.h"

namespace {

void ClosingPageOnTextScreen() {
  SetVideoMode(kModeText);
  ClearTextScreen();
  PrintClosingPage();
}

int LeadingSpaces(const std::string& row) {
  const auto first = row.find_first_not_of(' ');
  return first == std::string::npos ? 0 : static_cast<int>(first);
}

// Raw text of a row including trailing blanks, to see that nothing was written past the text.
std::string RawRow(int row) {
  std::string text;
  for (int c = 0; c < kTextColumns; ++c) text += static_cast<char>(TextMemory[row * kTextColumns + c].ch);
  return text;
}

// The page's texts come from the program file, like every screen's.
class ClosingPageTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    MountRelease(Verdict::kPassed);
  }
};

TEST_F(ClosingPageTest, FillsTheScreenRowByRowWithoutScrolling) {
  HeadlessHost host(KeyScript{KeyScript::Trigger::kNever});
  ASSERT_EQ(RunHeadless(host, ClosingPageOnTextScreen), 0);

  // Every row as tests/data/closing_page.txt has it.
  const std::vector<std::string> rows = GoldenLines("closing_page.txt");
  ASSERT_EQ(rows.size(), 25u);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(TextRow(r), rows[static_cast<size_t>(r)]) << "row " << r + 1;
  // Row 25: 33 spaces and a 46-character credit naming the author and a year, 79 in all.
  const std::string credit_row = TextRow(24);
  EXPECT_EQ(credit_row.size(), 79u);
  EXPECT_EQ(LeadingSpaces(credit_row), 33);
  const std::string credit = credit_row.substr(33);
  EXPECT_EQ(credit.size(), 46u);
  EXPECT_NE(credit.find("Quillon"), std::string::npos) << credit;
  EXPECT_TRUE(std::any_of(credit.begin(), credit.end(),
                          [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      << "no date in " << credit;
  EXPECT_NE(credit.back(), ' ');

  // No line break after row 25: the cursor stands right after its last character.
  EXPECT_EQ(ConsoleCursor().row, 24);
  EXPECT_EQ(ConsoleCursor().column, 79);
  // In the console's colours, every cell.
  for (const TextCell& cell : TextMemory) ASSERT_EQ(cell.attr, ConsoleAttribute());

  // One write per row, rows 1 to 25 in order, each at most 79 characters.
  std::vector<int> written_rows;
  for (const TimelineEvent& e : host.Timeline()) {
    if (e.event != "text") continue;
    written_rows.push_back(static_cast<int>(e.value));
    EXPECT_LE(e.text.size(), 79u) << "row " << e.value;
    EXPECT_EQ(e.text.find_last_not_of(' ') + 1, e.text.size()) << "trailing spaces in row " << e.value;
  }
  std::vector<int> one_to_25(25);
  for (int r = 0; r < 25; ++r) one_to_25[r] = r + 1;
  EXPECT_EQ(written_rows, one_to_25);
}

TEST_F(ClosingPageTest, SectionsLineUpInTheirColumns) {
  HeadlessHost host(KeyScript{KeyScript::Trigger::kNever});
  ASSERT_EQ(RunHeadless(host, ClosingPageOnTextScreen), 0);

  struct Column {
    std::vector<int> rows;  // 1-based
    int column;             // 1-based column of the first character
    const char* what;
  };
  const Column columns[] = {
      {{1}, 29, "banner"},
      {{3, 4, 5}, 27, "contact lines"},
      {{7, 13, 17}, 22, "headings"},
      {{20, 21, 22}, 22, "recruiting note"},
      {{9, 10, 11, 14, 15, 18}, 24, "list entries"},
      {{25}, 34, "credit line"},
  };
  for (const Column& c : columns) {
    for (const int row : c.rows)
      EXPECT_EQ(LeadingSpaces(TextRow(row - 1)) + 1, c.column) << c.what << ", row " << row;
  }
  for (const int row : {9, 10, 11, 14, 15, 18})
    EXPECT_EQ(TextRow(row - 1).substr(23, 3), "-> ") << "row " << row;
  for (const int row : {9, 10, 11}) EXPECT_EQ(TextRow(row - 1).find('['), 36u) << "row " << row;
  for (const int row : {2, 6, 8, 12, 16, 19, 23, 24})
    EXPECT_EQ(RawRow(row - 1), std::string(80, ' ')) << "row " << row;
  // The two addresses start in the same column.
  EXPECT_EQ(TextRow(3).find(kGroupEmail), TextRow(4).find(kGroupHomePage));
}

TEST_F(ClosingPageTest, APendingBreakStopsThePageAfterItsFirstRow) {
  KeyScript keys;
  keys.trigger = KeyScript::Trigger::kAtMs;
  keys.at_ns = 0;
  keys.is_break = true;
  HeadlessHost host(keys);
  EXPECT_EQ(RunHeadless(host, ClosingPageOnTextScreen), kExitBreak);

  EXPECT_EQ(TextRow(0), std::string(28, ' ') + "..:: (( QUORVANTiS ))::..");
  EXPECT_EQ(TextRow(1), "^C");
  for (int r = 2; r < kTextRows; ++r) EXPECT_EQ(TextRow(r), "") << "row " << r + 1;
  std::vector<std::string> texts;
  for (const TimelineEvent& e : host.Timeline()) {
    if (e.event == "text") texts.push_back(e.text);
  }
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], "^C");
  EXPECT_EQ(host.Timeline().back().event, "exit");
  EXPECT_EQ(host.Timeline().back().value, kExitBreak);
}

}  // namespace
