// SPDX-License-Identifier: GPL-3.0-or-later
// The group's texts: the two addresses put into a text, and the limits a set of texts must keep to be
// shown as they are (each line inside the screen at its place once the addresses are in, the counts,
// the tag, the closing page's rows), the built-in texts among them.
#include "content/group_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "content/contact.h"

namespace {

// One row of the table: `text` is the input, `email` and `homepage` are the addresses to put in,
// and `shown` is the exact result expected.
struct ExpandCase {
  // Becomes the last part of the test's name, so GoogleTest needs it to be unique and made of
  // letters, digits and underscores.
  const char* name;
  const char* text;
  const char* email;
  const char* homepage;
  const char* shown;
};

// Needs no state of its own; it only ties the ExpandCase parameter to the tests.
class ExpandAddressesTest : public ::testing::TestWithParam<ExpandCase> {};

// Only the two addresses are set; the other texts stay at their defaults, so this test does not
// depend on the built-in wording.
TEST_P(ExpandAddressesTest, EveryPlaceholderBecomesItsAddressAndNothingElseChanges) {
  const ExpandCase& c = GetParam();
  GroupTexts texts;
  texts.email = c.email;
  texts.homepage = c.homepage;
  // ExpandAddresses gives back the expanded text, so one comparison covers both the replaced parts
  // and the characters around them.
  EXPECT_EQ(ExpandAddresses(c.text, texts), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandAddressesTest,
    ::testing::Values(ExpandCase{"empty_text", "", "a@b.org", "b.org", ""},
                      ExpandCase{"no_placeholder", "we are searching for crackers", "a@b.org", "b.org",
                                 "we are searching for crackers"},
                      ExpandCase{"email_inside_a_line", "mail: {email}, so we can", "a@b.org", "b.org",
                                 "mail: a@b.org, so we can"},
                      ExpandCase{"homepage_alone", "{homepage}", "a@b.org", "b.org", "b.org"},
                      ExpandCase{"each_of_several", "{email} {homepage} {email}", "a@b.org", "b.org",
                                 "a@b.org b.org a@b.org"},
                      ExpandCase{"side_by_side", "{homepage}{email}", "a@b.org", "b.org", "b.orga@b.org"},
                      ExpandCase{"braces_around_a_placeholder", "{{email}}", "a@b.org", "b.org", "{a@b.org}"},
                      ExpandCase{"near_misses_stay", "{Email} {email {homepage email}", "a@b.org", "b.org",
                                 "{Email} {email {homepage email}"},
                      ExpandCase{"an_empty_address", "mail: {email}!", "", "b.org", "mail: !"},
                      // An address is put in as it is, never expanded again.
                      ExpandCase{"address_that_looks_like_a_placeholder", "{email}", "{homepage}", "b.org",
                                 "{homepage}"}),
    [](const auto& info) { return std::string(info.param.name); });

// Ties the built-in texts to the constants of contact.h, so a changed address that makes some line
// too long fails here.
TEST(DefaultGroupTexts, TheBuiltInTextsKeepToEveryLimitWithTheGroupsAddresses) {
  const GroupTexts& texts = DefaultGroupTexts();
  EXPECT_EQ(texts.email, kGroupEmail);
  EXPECT_EQ(texts.homepage, kGroupHomePage);
  // The layout cases below depend on this: each starts from the built-in texts and expects its own
  // change to be the only possible problem.
  EXPECT_EQ(TextsLayoutProblem(texts), "");
}

// One row of the table: a change that moves the built-in texts to or past a limit, and the whole
// message that must come back.
struct LayoutCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*change)(GroupTexts& texts);  // applied to the built-in texts
  const char* problem;                // "" when the texts can be shown
};

class TextsLayoutProblemTest : public ::testing::TestWithParam<LayoutCase> {};

// An exact comparison of the message checks the numbers in it as well: which line, counted from 1,
// its length and the limit.
TEST_P(TextsLayoutProblemTest, TheFirstTextOutsideItsLimitIsNamedWithItsLengthAndLimit) {
  const LayoutCase& c = GetParam();
  // A copy, so a case's change cannot reach the built-in texts or the cases that run after it.
  GroupTexts texts = DefaultGroupTexts();
  c.change(texts);
  EXPECT_EQ(TextsLayoutProblem(texts), c.problem);
}

// The letter x can never form a placeholder, so a text made here keeps its length n when the
// addresses are put in.
std::string Chars(size_t n) { return std::string(n, 'x'); }

// Many limits are tested as a pair, the last value that fits and the first that does not. Glyphs
// are 8 columns apart and the first stands one cell after x, so pager character 32 starts at 50 +
// 256 = 306, while character 33 would start at 314 and light columns up to 320, one too many. The
// address cases reach the same limit through the pager: "  mail: " takes 8 characters and leaves
// 24 of 32 for the email, "  url: " takes 7 and leaves 25 for the home page.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextsLayoutProblemTest,
    ::testing::Values(
        LayoutCase{"tag_of_two", [](GroupTexts& t) { t.tag = "QV"; }, "the tag has 2 characters, not 3"},
        LayoutCase{"tag_of_four", [](GroupTexts& t) { t.tag = "QVKX"; }, "the tag has 4 characters, not 3"},
        LayoutCase{"signature_of_39_ends_the_line", [](GroupTexts& t) { t.signature = Chars(39); }, ""},
        LayoutCase{"signature_of_40", [](GroupTexts& t) { t.signature = Chars(40); },
                   "the signature has 40 characters, more than the 39 that fit"},
        // Measured as shown: two home pages of 22 characters.
        LayoutCase{"signature_long_once_expanded",
                   [](GroupTexts& t) { t.signature = "{homepage}{homepage}"; },
                   "the signature has 44 characters, more than the 39 that fit"},
        LayoutCase{"no_pager_line", [](GroupTexts& t) { t.pager.clear(); },
                   "the pager has 0 lines, not 1 to 255"},
        LayoutCase{"pager_of_255_lines", [](GroupTexts& t) { t.pager.assign(255, ""); }, ""},
        LayoutCase{"pager_of_256_lines", [](GroupTexts& t) { t.pager.assign(256, ""); },
                   "the pager has 256 lines, not 1 to 255"},
        LayoutCase{"no_closing_row", [](GroupTexts& t) { t.closing.clear(); },
                   "the closing page has 0 rows, not 1 to 25"},
        LayoutCase{"closing_page_of_25_rows", [](GroupTexts& t) { t.closing.assign(25, "row"); }, ""},
        LayoutCase{"closing_page_of_26_rows", [](GroupTexts& t) { t.closing.assign(26, "row"); },
                   "the closing page has 26 rows, not 1 to 25"},
        // The pager types at x = 50: 32 characters end at or before column 319.
        LayoutCase{"pager_line_of_32", [](GroupTexts& t) { t.pager[0] = Chars(32); }, ""},
        LayoutCase{"pager_line_of_33", [](GroupTexts& t) { t.pager.back() = Chars(33); },
                   "pager line 34 has 33 characters, more than the 32 that fit"},
        LayoutCase{"heading_of_37", [](GroupTexts& t) { t.heading = Chars(37); },
                   "the heading has 37 characters, more than the 36 that fit"},
        LayoutCase{"verdict_of_37", [](GroupTexts& t) { t.passed = Chars(37); },
                   "the verdict has 37 characters, more than the 36 that fit"},
        LayoutCase{"report_line_of_36", [](GroupTexts& t) { t.report[3] = Chars(36); }, ""},
        LayoutCase{"report_line_of_37", [](GroupTexts& t) { t.report[3] = Chars(37); },
                   "report line 4 has 37 characters, more than the 36 that fit"},
        // Each farewell line at its own place: the title at x = 90, the others at x = 9.
        LayoutCase{"farewell_title_of_28", [](GroupTexts& t) { t.farewell[0] = Chars(28); },
                   "farewell line 1 has 28 characters, more than the 27 that fit"},
        LayoutCase{"farewell_line_of_38", [](GroupTexts& t) { t.farewell[1] = Chars(38); }, ""},
        LayoutCase{"farewell_last_line_of_39", [](GroupTexts& t) { t.farewell[7] = Chars(39); },
                   "farewell line 8 has 39 characters, more than the 38 that fit"},
        LayoutCase{"closing_row_of_79", [](GroupTexts& t) { t.closing[0] = Chars(79); }, ""},
        LayoutCase{"closing_row_of_80", [](GroupTexts& t) { t.closing[0] = Chars(80); },
                   "closing row 1 has 80 characters, more than the 79 that fit"},
        LayoutCase{"closing_row_with_a_bell", [](GroupTexts& t) { t.closing[2] = "ring\a"; },
                   "closing row 3 holds code 7, which the console acts on"},
        LayoutCase{"closing_row_with_a_backspace", [](GroupTexts& t) { t.closing[2] = "back\b"; },
                   "closing row 3 holds code 8, which the console acts on"},
        LayoutCase{"closing_row_with_a_line_feed", [](GroupTexts& t) { t.closing[2] = "two\nrows"; },
                   "closing row 3 holds code 10, which the console acts on"},
        LayoutCase{"closing_row_with_a_carriage_return",
                   [](GroupTexts& t) { t.closing[2] = "over\rwritten"; },
                   "closing row 3 holds code 13, which the console acts on"},
        // A tab and code page 437's block characters are drawn as glyphs.
        LayoutCase{"closing_row_with_a_tab_and_blocks",
                   [](GroupTexts& t) { t.closing[2] = "\t\xDB\xB1\xB0"; }, ""},
        // The limits of contact.h: the pager's "  mail: {email}" and "  url: {homepage}" lines.
        LayoutCase{"email_of_24", [](GroupTexts& t) { t.email = Chars(24); }, ""},
        LayoutCase{"email_of_25", [](GroupTexts& t) { t.email = Chars(25); },
                   "pager line 24 has 33 characters, more than the 32 that fit"},
        LayoutCase{"homepage_of_25", [](GroupTexts& t) { t.homepage = Chars(25); }, ""},
        LayoutCase{"homepage_of_26", [](GroupTexts& t) { t.homepage = Chars(26); },
                   "pager line 26 has 33 characters, more than the 32 that fit"},
        // The first problem in the order above is the one named.
        LayoutCase{"tag_before_a_long_heading",
                   [](GroupTexts& t) {
                     // Both limits are broken here, 40 characters against 36 and 1 against 3. The
                     // heading is changed first, so the result shows that the order of the checks
                     // decides, not the order of the changes.
                     t.heading = Chars(40);
                     t.tag = "Q";
                   },
                   "the tag has 1 characters, not 3"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
