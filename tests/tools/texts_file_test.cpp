// SPDX-License-Identifier: GPL-3.0-or-later
// The texts file: every problem one line naming the place and key; a file without keys gives the
// intro's own texts; what `introtool texts` writes reads back to the same texts.
#include "introtool/texts_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct BadTextsCase {
  const char* name;
  const char* toml;
  const char* expected;  // a part of the one problem line
};

const BadTextsCase kBadTexts[] = {
    {"UnknownKey", "emial = \"a@b\"\n", "t.toml:1:1: emial: unknown key"},
    {"TomlSyntax", "tag = \"QVK\nsignature = 1\n", "t.toml:1:"},
    {"BadUtf8", "tag = \"Q\xC3\x28K\"\n", "t.toml:1:9: file: is not UTF-8"},
    {"GlyphMissing", "signature = \"Qu?llon\"\n", "t.toml:1:16: signature: '?' has no glyph of its own"},
    {"TagOfTwo", "tag = \"AB\"\n", "t.toml:1:7: tag: has 2 characters, not 3"},
    {"TagOfOne", "tag = \"A\"\n", "t.toml:1:7: tag: has 1 character, not 3"},
    {"PagerLineTooLong", "pager = [\"123456789012345678901234567890123\"]\n",
     "t.toml:1:43: pager line 1: has 33"},
    {"EmptyPager", "pager = []\n", "pager: has 0 lines, not 1 to 255"},
    {"ReportOfThree", "report = [\"a\", \"b\", \"c\"]\n", "report: has 3 lines, not 4"},
    {"ReportOfOne", "report = [\"a\"]\n", "report: has 1 line, not 4"},
    {"FarewellOfNine", "farewell = [\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\", \"i\"]\n",
     "farewell: has 9 lines, not 8"},
    {"FarewellFirstLineTooLong",
     "farewell = [\"1234567890123456789012345678\", \"\", \"\", \"\", \"\", \"\", \"\", \"\"]\n",
     "farewell line 1: has 28 characters; at most 27"},
    {"AddressMakesLineTooLong", "email = \"abcdefghijklmnopqrstuvwxyz@b.c\"\npager = [\"mail: {email}\"]\n",
     "t.toml:2:17: pager line 1 and email: has 36 characters once email is put in"},
    {"HeadingTooLong", "heading = \"1234567890123456789012345678901234567\"\n",
     "heading: has 37 characters; at most 36"},
    {"ClosingBell", "closing = \"\"\"\na\xE2\x80\xA2\n\"\"\"\n",
     "t.toml:2:2: closing: '\xE2\x80\xA2' is code 7"},
    {"ClosingNotCp437", "closing = \"x\xE2\x82\xAC\"\n",
     "t.toml:1:13: closing: '\xE2\x82\xAC' is no character of the text screen"},
    {"ClosingRowTooLong",
     "closing = \"12345678901234567890123456789012345678901234567890123456789012345678901234567890\"\n",
     "closing: row 1 has 80 characters"},
    {"ClosingOf26Rows",
     "closing = "
     "\"\"\"\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n20\n21\n22\n23\n24\n25\n26\n"
     "\"\"\"\n",
     "t.toml:27:1: closing: has 26 rows, more than the 25"},
    {"NotAString", "passed = 3\n", "t.toml:1:10: passed: is not a string"},
};

class BadTexts : public ::testing::TestWithParam<BadTextsCase> {};

TEST_P(BadTexts, AreRefusedWithOneLineNamingThePlaceAndKey) {
  const TextsFileRead read = ParseTextsFile("t.toml", GetParam().toml);
  ASSERT_EQ(read.problems.size(), 1u) << (read.problems.empty() ? "" : read.problems[0]);
  EXPECT_NE(read.problems[0].find(GetParam().expected), std::string::npos) << read.problems[0];
}

INSTANTIATE_TEST_SUITE_P(Cases, BadTexts, ::testing::ValuesIn(kBadTexts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextsFile, AFileWithoutKeysGivesTheIntrosOwnTexts) {
  const TextsFileRead read = ParseTextsFile("t.toml", "# nothing\n");
  EXPECT_TRUE(read.problems.empty());
  EXPECT_EQ(read.texts, DefaultGroupTexts());
}

TEST(TextsFile, WhatIsWrittenReadsBackToTheSameTexts) {
  GroupTexts texts = DefaultGroupTexts();
  texts.tag = "AB7";
  texts.signature = "Zorro";
  texts.pager = {"", "  written back", "mail: {email}"};
  texts.closing = {"\xC9\xCD\xBB \xB0\xB1\xB2\xDB", "\"quoted\" \\ here", "  {homepage}", ""};
  const std::string written = WriteTextsFile(texts);
  const TextsFileRead read = ParseTextsFile("t.toml", written);
  ASSERT_TRUE(read.problems.empty()) << read.problems[0];
  EXPECT_EQ(read.texts, texts);
  EXPECT_EQ(ParseTextsFile("t.toml", WriteTextsFile(DefaultGroupTexts())).texts, DefaultGroupTexts());
}

TEST(TextsFile, ALineBreakBeforeTheClosingQuotesAddsNoRow) {
  const TextsFileRead read = ParseTextsFile("t.toml", "closing = \"\"\"\nrow one\nrow two\n\"\"\"\n");
  ASSERT_TRUE(read.problems.empty());
  EXPECT_EQ(read.texts.closing, (std::vector<std::string>{"row one", "row two"}));
}

}  // namespace
