// SPDX-License-Identifier: GPL-3.0-or-later
// The texts file: every problem one line naming the place and key; a file without keys gives the
// intro's own texts; what `introtool texts` writes reads back to the same texts.
#include "introtool/texts_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds small TOML texts to ParseTextsFile and checks the two parts of its result, the problem
// lines and the texts. A table of refused inputs drives one parameterized test, which matches the
// problem lines to the expected parts by position, so their order counts as well as their wording.
// The remaining tests cover input that must be read without a problem, the comments WriteTextsFile
// puts beside the keys, and the round trip from texts to file and back. DefaultGroupTexts is the
// common base: it is what a file without keys must give and what the round trip starts from.
struct BadTextsCase {
  const char* name;
  std::string toml;
  std::vector<std::string> expected;  // a part of each problem line, in the order they come out
};

// Joins `times` copies of `part`; zero copies give an empty string. The table uses it for keys too
// deep to type: "a" followed by 199999 copies of ".a" is a dotted key of 200000 parts.
std::string Repeated(const std::string& part, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += part;
  return out;
}

// Places are line:column, counted from 1, and a tab is one column. For a wrong tag length the
// place is the opening quote: in `tag = "AB"` that is column 7. For a value that is too long it is
// the first character past the limit: the 300-byte address starts at column 10 and may hold 255
// bytes, so byte 256 at column 265 is named. In AddressMakesLineTooLong, "mail: " is 6 characters
// and the address 30, which makes the 36 expected, placed at the placeholder. Rows that leave out
// the file name and place check only the wording.
const BadTextsCase kBadTexts[] = {
    {"UnknownKey", "emial = \"a@b\"\n", {"t.toml:1:1: emial: unknown key"}},
    {"TomlSyntax", "tag = \"QVK\nsignature = 1\n", {"t.toml:1:"}},
    {"BadUtf8", "tag = \"Q\xC3\x28K\"\n", {"t.toml:1:9: file: is not UTF-8"}},
    {"GlyphMissing", "signature = \"Qu?llon\"\n", {"t.toml:1:16: signature: '?' has no glyph of its own"}},
    {"TagOfTwo", "tag = \"AB\"\n", {"t.toml:1:7: tag: has 2 characters, not 3"}},
    {"TagOfOne", "tag = \"A\"\n", {"t.toml:1:7: tag: has 1 character, not 3"}},
    {"PagerLineTooLong",
     "pager = [\"123456789012345678901234567890123\"]\n",
     {"t.toml:1:43: pager line 1: has 33"}},
    {"EmptyPager", "pager = []\n", {"pager: has 0 lines, not 1 to 255"}},
    {"ReportOfThree", "report = [\"a\", \"b\", \"c\"]\n", {"report: has 3 lines, not 4"}},
    {"ReportOfOne", "report = [\"a\"]\n", {"report: has 1 line, not 4"}},
    {"FarewellOfNine",
     "farewell = [\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\", \"i\"]\n",
     {"farewell: has 9 lines, not 8"}},
    {"FarewellFirstLineTooLong",
     "farewell = [\"1234567890123456789012345678\", \"\", \"\", \"\", \"\", \"\", \"\", \"\"]\n",
     {"farewell line 1: has 28 characters; at most 27"}},
    {"AddressMakesLineTooLong",
     "email = \"abcdefghijklmnopqrstuvwxyz@b.c\"\npager = [\"mail: {email}\"]\n",
     {"t.toml:2:17: pager line 1 and email: has 36 characters once email is put in"}},
    {"HeadingTooLong",
     "heading = \"1234567890123456789012345678901234567\"\n",
     {"heading: has 37 characters; at most 36"}},
    {"ClosingBell",
     "closing = \"\"\"\na\xE2\x80\xA2\n\"\"\"\n",
     {"t.toml:2:2: closing: '\xE2\x80\xA2' is code 7"}},
    {"ClosingNotCp437",
     "closing = \"x\xE2\x82\xAC\"\n",
     {"t.toml:1:13: closing: '\xE2\x82\xAC' is no character of the text screen"}},
    {"ClosingRowTooLong",
     "closing = \"12345678901234567890123456789012345678901234567890123456789012345678901234567890\"\n",
     {"closing: row 1 has 80 characters"}},
    {"ClosingOf26Rows",
     "closing = "
     "\"\"\"\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n20\n21\n22\n23\n24\n25\n26\n"
     "\"\"\"\n",
     {"t.toml:27:1: closing: has 26 rows, more than the 25"}},
    {"NotAString", "passed = 3\n", {"t.toml:1:10: passed: is not a string"}},
    // Key forms the TOML library must never see: deep keys recurse in it, the others reach its broken paths.
    {"DottedKey200000Deep", "a" + Repeated(".a", 199999) + " = 1\n", {"t.toml:1:1: a: a dotted key"}},
    {"TableHeader20000Deep", "[a" + Repeated(".a", 19999) + "]\n", {"t.toml:1:2: a: a dotted key"}},
    {"DottedKeyInAnInlineTable", "tag = {x = 1, y.z = 2}\n", {"t.toml:1:15: y: a dotted key"}},
    {"NonAsciiBareKey", "\xC3\xA9 = 1\n", {"t.toml:1:1: file: '\xC3\xA9' cannot begin a key"}},
    {"HeaderOfAnInvalidKeyAfterATable", "[x]\n[!x]\n", {"t.toml:2:2: file: '!' cannot begin a key"}},
    {"EscapeCharacterAsAKey", "\x1B[31m = 1\n", {"t.toml:1:1: file: U+001B cannot begin a key"}},
    {"NonAsciiOutsideAString",
     "homepage= \xC3\xA9 = 1\n",
     {"t.toml:1:11: file: '\xC3\xA9' stands outside a string"}},
    {"NonAsciiInAQuoteAfterANumber",
     "email = 7p\"\xEF\xB9\xBF\"\n",
     {"t.toml:1:12: file: '\xEF\xB9\xBF' stands in a value that is no string"}},
    {"NonAsciiAfterADateAndItsTime",
     "email = 1979-05-27 07\"\xC3\xA9\"\n",
     {"t.toml:1:23: file: '\xC3\xA9' stands in a value that is no string"}},
    {"NonAsciiAfterALineEndingBackslash",
     "closing = \"\"\"\\\n   \xE2\x95\x94\"\"\"\n",
     {"t.toml:2:4: file: '\xE2\x95\x94' right after a line-ending backslash: write it as \\u2554"}},
    {"NonAsciiAfterABackslash",
     "closing = \"\"\"a\\ \xC3\xA9\"\"\"\n",
     {"t.toml:1:17: file: '\xC3\xA9' after a backslash"}},
    {"KeyInTripleQuotes", "\"\"\"tag\"\"\" = 1\n", {"t.toml:1:1: file: a key in triple quotes"}},
    // An address holds no placeholder: it is what the placeholders stand for.
    {"AddressHoldsItsOwnPlaceholder", "email = \"{email}\"\n", {"t.toml:1:10: email: holds {email}"}},
    {"AddressesNameEachOther",
     "email = \"a{homepage}\"\nhomepage = \"b{email}\"\n",
     {"t.toml:1:11: email: holds {homepage}", "t.toml:2:14: homepage: holds {email}"}},
    // Every problem of a file, in the order of the file.
    {"ProblemsInTheOrderOfTheFile",
     "signature = \"a?\"\ntag = \"AB\"\npager = [\"x;\"]\nheading = \"(\"\n",
     {"t.toml:1:15: signature: '?'", "t.toml:2:7: tag: has 2 characters", "t.toml:3:12: pager line 1: ';'",
      "t.toml:4:12: heading: '('"}},
    // Characters beyond U+FFFF are shown as themselves (valid UTF-8).
    {"CharacterBeyondTheBasicPlane",
     "signature = \"a\xF0\x9F\x98\x80\"\n",
     {"t.toml:1:15: signature: '\xF0\x9F\x98\x80' has no glyph"}},
    {"ClosingCharacterBeyondTheBasicPlane",
     "closing = \"\xF0\x9F\x98\x80\"\n",
     {"t.toml:1:12: closing: '\xF0\x9F\x98\x80' is no character of the text screen"}},
    // A missing glyph names what is plainly near it, or once which characters the font has.
    {"AccentedLetterNamesItsLetter",
     "signature = \"caf\xC3\xA9\"\n",
     {"t.toml:1:17: signature: '\xC3\xA9' has no glyph of its own in the 8x7 font (it would draw as A); the "
      "nearest it has: 'e'"}},
    {"SemicolonNamesColonAndComma", "heading = \"a;b\"\n", {"the nearest it has: ':' or ','"}},
    {"DashHasNothingNear",
     "heading = \"a-b\"\n",
     {"'-' has no glyph of its own in the 8x7 font (it would "
      "draw as A); the font has only A-Z"}},
    // Every problem names the file, line, column and key.
    {"UnusedAddressOver255Bytes",
     "email = \"" + std::string(300, 'a') + "\"\n",
     {"t.toml:1:265: email: has 300 bytes; a text holds at most 255"}},
    {"GlyphAfterALineEndingBackslash", "heading = \"\"\"\\\n     ab?\"\"\"\n", {"t.toml:2:8: heading: '?'"}},
    {"GlyphAfterALineEndingBackslashAndBlankLines",
     "heading = \"\"\"ab \\  \n\n  \n\tc?\"\"\"\n",
     {"t.toml:4:3: heading: '?'"}},
};

// Ties the row type to the parameterized test; it has no set-up or state, so the rows do not
// depend on each other.
class BadTexts : public ::testing::TestWithParam<BadTextsCase> {};

TEST_P(BadTexts, AreRefusedWithOneLineEachNamingThePlaceAndKeyInTheOrderOfTheFile) {
  const TextsFileRead read = ParseTextsFile("t.toml", GetParam().toml);
  std::string all;
  // Gathers all problems for the failure message, each cut to 300 bytes, because some inputs are
  // hundreds of thousands of bytes long and a problem that quoted them would flood the log.
  for (const std::string& line : read.problems) all += line.substr(0, 300) + "\n";
  // The counts must agree before the loop below, which indexes `expected` by the problem's number.
  // It also catches an extra problem, such as a second complaint about the same key.
  ASSERT_EQ(read.problems.size(), GetParam().expected.size()) << all;
  for (size_t i = 0; i < read.problems.size(); ++i)
    EXPECT_NE(read.problems[i].find(GetParam().expected[i]), std::string::npos) << all;
}

// The row's name becomes the last part of the test's name, so it must be unique and hold only
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Cases, BadTexts, ::testing::ValuesIn(kBadTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// What a group writes is read, whatever looks like a key inside strings and comments.
const char* const kSoundForms[] = {
    R"("tag" = "ABC")",
    "  tag   =   'ABC'   # a.b.c = [x.y]\n",
    "closing = \"\"\"\n[not.a.header]\na.b = {c.d = 1}\n\"\"\"\n",
    "pager = [\n  \"a.b\", # [x.y]\n  'c.d',\n]\n",
    "closing = '''\n[x.y]\n'''\r\ntag = \"ABC\"\r\n",
    R"(closing = """a\"""b.c"""")"
    "\n",
    R"(closing = "a\"b.c = {d.e}")"
    "\ntag = \"ABC\"\n",
    "# caf\xC3\xA9 \xE2\x95\x94\ntag = \"ABC\" # \xC3\xA9\nclosing = \"\"\"\\\n   \\u2554\xE2\x95\x90 \\\n\n "
    "\\u2557\"\"\"\n",
};

// The counterpart of the refused key forms: dots, brackets and braces that are errors in a key
// must pass inside strings and comments. Only the absence of problems is checked here, not the
// texts that were read.
TEST(TextsFile, KeyFormsAndStringsAGroupWritesAreRead) {
  for (const char* toml : kSoundForms) {
    const TextsFileRead read = ParseTextsFile("t.toml", toml);
    EXPECT_TRUE(read.problems.empty()) << toml << "\n" << (read.problems.empty() ? "" : read.problems[0]);
  }
}

TEST(TextsFile, TheFontsCharactersAreListedOnlyOnceAFile) {
  // The dash has nothing near it in the font, so its problem is one that lists the font's
  // characters. It stands first in the file, so the list belongs to problem 0 and must not come
  // again in problem 1.
  const TextsFileRead read = ParseTextsFile("t.toml", "heading = \"a-b\"\nsignature = \"x?\"\n");
  ASSERT_EQ(read.problems.size(), 2u);
  EXPECT_NE(read.problems[0].find("the font has only"), std::string::npos) << read.problems[0];
  EXPECT_EQ(read.problems[1].find("the font has only"), std::string::npos) << read.problems[1];
}

// What init and texts write says, beside each key of the graphics screens, which characters it takes,
// and where each farewell line starts.
TEST(TextsFile, TheWrittenFileNamesEachKeysCharactersAndEachFarewellLinesPlace) {
  // The defaults are written because the comments under test come from the writer, not from the
  // texts.
  const std::string written = WriteTextsFile(DefaultGroupTexts());
  // (homepage and passed share the comment of the key before them)
  for (const char* key : {"email", "tag", "signature", "pager", "heading", "report", "farewell"}) {
    // The leading line break and the " = " after the name make this match a key at the start of a
    // line, not a mention of it within a comment.
    const size_t at = written.find(std::string("\n") + key + " = ");
    ASSERT_NE(at, std::string::npos) << key;
    // `at` is the line break that ends the line above the key. Searching back from the character
    // before it finds the break that ends the line before that, so `comment + 1` is where the line
    // directly above the key begins.
    const size_t comment = written.rfind('\n', at - 1);
    // 15 is the length of "#   Characters:", so the comment line has to begin with exactly that.
    EXPECT_EQ(written.substr(comment + 1, 15), "#   Characters:") << key;
  }
  // Cuts off everything before the farewell comment, so that numbers from earlier keys cannot
  // satisfy the searches below. If the heading is not there, substr throws and the test fails.
  const std::string farewell = written.substr(written.find("# The farewell screen"));
  for (const TextPlace& place : kFarewellPlaces) {
    // The x told to the user is 8 more than the one stored: a place with x 10 must appear as "x
    // 18". The y is written as stored.
    EXPECT_NE(farewell.find("x " + std::to_string(place.x + 8)), std::string::npos) << place.x;
    EXPECT_NE(farewell.find(std::to_string(place.y)), std::string::npos) << place.y;
  }
  // Searches the whole file, not only the farewell part, since each line's place is to be told by
  // where it starts.
  EXPECT_EQ(written.find("centred at"), std::string::npos);
}

TEST(TextsFile, AFileWithoutKeysGivesTheIntrosOwnTexts) {
  // A comment alone counts as a file without keys: it must raise no problem and leave each text at
  // its default.
  const TextsFileRead read = ParseTextsFile("t.toml", "# nothing\n");
  EXPECT_TRUE(read.problems.empty());
  EXPECT_EQ(read.texts, DefaultGroupTexts());
}

TEST(TextsFile, WhatIsWrittenReadsBackToTheSameTexts) {
  // Starting from the defaults keeps the keys not set below valid, so a problem can only come from
  // the writer, the reader or the values chosen here.
  GroupTexts texts = DefaultGroupTexts();
  texts.tag = "AB7";
  texts.signature = "Zorro";
  // An empty first line and leading spaces must survive, and {email} must come back as the
  // placeholder itself, not with the address filled in.
  texts.pager = {"", "  written back", "mail: {email}"};
  // Closing rows are held as code page 437 bytes, one per screen character: \xC9\xCD\xBB is the
  // top edge of a double-line box. The file must be UTF-8, so writing and reading have to convert
  // in both directions. The quotes and the backslash test escaping, and the empty last row must
  // not be lost to the rule that a final line break adds no row.
  texts.closing = {"\xC9\xCD\xBB \xB0\xB1\xB2\xDB", "\"quoted\" \\ here", "  {homepage}", ""};
  const std::string written = WriteTextsFile(texts);
  const TextsFileRead read = ParseTextsFile("t.toml", written);
  // Stops here on a problem, because comparing the texts of a refused file would only hide the
  // reason.
  ASSERT_TRUE(read.problems.empty()) << read.problems[0];
  EXPECT_EQ(read.texts, texts);
  // The unchanged defaults must make the same trip, since they are what a newly written file
  // holds.
  EXPECT_EQ(ParseTextsFile("t.toml", WriteTextsFile(DefaultGroupTexts())).texts, DefaultGroupTexts());
}

// TOML drops the line break right after the opening quotes but keeps the one before the closing
// quotes, so the value is "row one\nrow two\n". Splitting it at each break would give a third,
// empty row; exactly two are expected.
TEST(TextsFile, ALineBreakBeforeTheClosingQuotesAddsNoRow) {
  const TextsFileRead read = ParseTextsFile("t.toml", "closing = \"\"\"\nrow one\nrow two\n\"\"\"\n");
  ASSERT_TRUE(read.problems.empty());
  EXPECT_EQ(read.texts.closing, (std::vector<std::string>{"row one", "row two"}));
}

}  // namespace
