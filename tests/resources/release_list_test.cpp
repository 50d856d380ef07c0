// SPDX-License-Identifier: GPL-3.0-or-later
// The release list in the trailer: scrambling, the name records and where the list ends.
#include <gtest/gtest.h>

#include <stdexcept>

#include "resources/trailer.h"
#include "support/program_file.h"

namespace {

// Checks the release list block from three sides: the scrambling on its own, parsing of plain
// blocks, and building set against parsing. MakePlainList lays out the plain block by its own
// code, so the parser and the builder are each measured against something other than one another.
// A record is 13 bytes, a length byte and up to 12 characters, so the byte numbers poked below are
// multiples of 13 plus a place within the record.
TEST(ReleaseListScramble, ScramblingXorsByteIWithIAndTwiceRestoresTheBlock) {
  std::array<uint8_t, kReleaseListBytes> zeros{};
  // A block of zeros comes out as the mask itself, since 0 ^ i is i, which lets the loop read the
  // mask directly.
  const auto stored = ScrambleReleaseList(zeros);
  for (int i = 0; i < kReleaseListBytes; ++i) EXPECT_EQ(stored[i], i);
  const auto plain = MakePlainList({"QUORVANT.NFO", "FILE_ID.DIZ"});
  EXPECT_EQ(ScrambleReleaseList(ScrambleReleaseList(plain)), plain);
}

struct ListCase {
  const char* name;
  std::vector<std::string> records;            // written into the block as they are
  std::vector<std::pair<int, uint8_t>> pokes;  // (plain byte, value) after that
  std::vector<std::string> names;
  bool malformed;
};

class ReleaseListParse : public ::testing::TestWithParam<ListCase> {};

TEST_P(ReleaseListParse, ParsingTakesTheNamesUpToTheFirstEmptyRecord) {
  const ListCase& c = GetParam();
  auto plain = MakePlainList(c.records);
  // The pokes must follow MakePlainList, which cuts names to the longest that fits and so cannot
  // itself write a length of 13 or 255.
  for (const auto& [at, value] : c.pokes) plain[at] = value;
  const ReleaseNames parsed = ParseReleaseList(plain);
  EXPECT_EQ(parsed.names, c.names);
  EXPECT_EQ(parsed.malformed, c.malformed);
}

// Byte 91 is 7 * 13, just past the seventh record, so a parser that went on to an eighth would
// find a length of 5 there. A length of 13 poked at byte 13 spoils the second record: the name
// before it is kept and the list is marked malformed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseListParse,
    ::testing::Values(
        ListCase{"first_record_empty", {}, {{14, 3}, {15, 'A'}}, {}, false},
        ListCase{"one_name", {"A.TXT"}, {}, {"A.TXT"}, false},
        ListCase{"twelve_characters_fit", {"ABCDEFGH.TXT"}, {}, {"ABCDEFGH.TXT"}, false},
        ListCase{"seven_names_and_nothing_after",
                 {"1", "22", "333", "4444", "55555", "666666", "7777777"},
                 {{91, 5}},
                 {"1", "22", "333", "4444", "55555", "666666", "7777777"},
                 false},
        ListCase{"empty_record_ends_the_list", {"A", "", "C"}, {{26, 1}, {27, 'C'}}, {"A"}, false},
        ListCase{"characters_past_the_length_ignored", {"AB"}, {{3, 'X'}, {4, 'Y'}}, {"AB"}, false},
        ListCase{"length_thirteen_is_malformed", {"A", "B"}, {{13, 13}}, {"A"}, true},
        ListCase{"length_255_is_malformed", {"A"}, {{0, 255}}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReleaseListBuild, BuiltNamesParseBack) {
  const std::vector<std::string> names = {"QUORVANT.NFO", "FILE_ID.DIZ", "Q"};
  EXPECT_EQ(ParseReleaseList(BuildReleaseList(names)).names, names);
  // Parsing back alone would also pass if builder and parser shared a wrong layout; comparing the
  // bytes with MakePlainList rules that out.
  EXPECT_EQ(BuildReleaseList(names), MakePlainList(names));
}

TEST(ReleaseListBuild, NamesTheProgramCannotHoldAreRefused) {
  // An empty name would have length 0, which ends the list when it is read; the next two are one
  // character and one name too many.
  EXPECT_THROW(BuildReleaseList({""}), std::invalid_argument);
  EXPECT_THROW(BuildReleaseList({"THIRTEEN.CHAR"}), std::invalid_argument);
  EXPECT_THROW(BuildReleaseList({"1", "2", "3", "4", "5", "6", "7", "8"}), std::invalid_argument);
}

}  // namespace
