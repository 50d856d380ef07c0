// SPDX-License-Identifier: GPL-3.0-or-later
// The art generator's output: four BMP files in exactly the form the slot table asks for, the same
// bytes on every run, and pictures whose on-screen colours keep the typed texts readable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;

// What one BMP of the generator must look like. The expected sizes hang together: row_bytes is
// width rounded up to a multiple of four, and file_bytes is the 1078 bytes before the pixels plus
// row_bytes * height. For the farewell picture 197 becomes 200, and 1078 + 200 * 200 = 41078.
struct SlotCase {
  const char* file;
  int width;
  int height;
  int row_bytes;
  uint32_t file_bytes;
  uint32_t important_colours;
  int swap_green_blue;  // the logo shows its table's blue as green and green as blue
};

// The tests pick slots by position (0 farewell, 1 altered, 2 integrity, 3 logo), and kTextAreas
// stores such positions too, so the order must not change. 1078 is 14 bytes of file header, 40 of
// info header and 256 colour entries of 4 bytes.
constexpr std::array<SlotCase, 4> kSlots = {{
    {"farewell.bmp", 197, 200, 200, 41078, 254, 0},
    {"altered.bmp", 155, 200, 156, 32278, 256, 0},
    {"integrity.bmp", 257, 200, 260, 53078, 256, 0},
    {"logo.bmp", 568, 142, 568, 81734, 256, 1},
}};

// Little-endian read without a bounds check, so callers assert the file size first. The top byte
// is cast before the shift because a value of 128 or more, promoted to int, would not fit after
// moving up 24 bits.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// A file that cannot be opened gives an empty vector, which the emptiness and size assertions of
// the tests then catch.
std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Green and blue (6 bits) of entry i as the loader shows it; red comes from the byte before the entry.
struct Shown {
  int red, green, blue;
};
// Entry i starts at byte 54 + 4 * i as blue, green, red, reserved, but reading begins one byte
// earlier. Red therefore comes from the reserved byte of entry i - 1, and the entry's own red byte
// is not read at all. Shifting right by two turns 0..255 into 0..63.
Shown ShownColour(const std::vector<uint8_t>& bmp, const SlotCase& slot, int i) {
  const size_t at = 53 + 4 * static_cast<size_t>(i);
  const int g1 = bmp[at + 1] >> 2;
  const int g2 = bmp[at + 2] >> 2;
  return slot.swap_green_blue ? Shown{bmp[at] >> 2, g1, g2} : Shown{bmp[at] >> 2, g2, g1};
}

// Index of the picture pixel (x, y), row 0 at the top.
uint8_t PixelAt(const std::vector<uint8_t>& bmp, const SlotCase& slot, int x, int y) {
  // Rows are stored bottom-up, so the top row is the last in the file: for the logo, y = 0 starts
  // at 1078 + 141 * 568 = 81166. The step between rows is row_bytes, not width, because of the
  // padding.
  return bmp[1078 + static_cast<size_t>(slot.height - 1 - y) * slot.row_bytes + x];
}

// Runs the generator twice for the whole suite, into run0 and run1 under a directory named after
// the process id, so parallel test processes stay apart. The content tests read run 0; run 1
// serves only the comparison of the two.
class ArtgenOutput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path base = fs::temp_directory_path() / ("artgen_test_" + std::to_string(getpid()));
    for (int run = 0; run < 2; ++run) {
      dirs_[run] = base / ("run" + std::to_string(run));
      fs::create_directories(dirs_[run]);
      // The quotes keep a temporary path with spaces in one piece when the shell splits the
      // command.
      const std::string command =
          std::string(INTRO_BINARY_DIR "/tools/artgen") + " --out '" + dirs_[run].string() + "'";
      // Only stored here; the first test asserts that both are zero.
      exit_codes_[run] = std::system(command.c_str());
    }
  }
  // The parent of run0 is the shared base, so this removes both runs.
  static void TearDownTestSuite() { fs::remove_all(dirs_[0].parent_path()); }

  static std::vector<uint8_t> Load(int run, const SlotCase& slot) { return ReadAll(dirs_[run] / slot.file); }

  static std::array<fs::path, 2> dirs_;
  static std::array<int, 2> exit_codes_;
};
std::array<fs::path, 2> ArtgenOutput::dirs_;
std::array<int, 2> ArtgenOutput::exit_codes_;

TEST_F(ArtgenOutput, GivenTwoRunsThenBothSucceedWithIdenticalBytes) {
  ASSERT_EQ(exit_codes_[0], 0);
  ASSERT_EQ(exit_codes_[1], 0);
  for (const SlotCase& slot : kSlots) {
    SCOPED_TRACE(slot.file);
    const auto first = Load(0, slot);
    // Two missing files would both load as empty and compare equal, so emptiness has to be ruled
    // out first.
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == Load(1, slot));
  }
}

TEST_F(ArtgenOutput, EveryFileHasTheHeaderOfItsSlot) {
  for (const SlotCase& slot : kSlots) {
    SCOPED_TRACE(slot.file);
    const auto bmp = Load(0, slot);
    // Fatal on purpose: the reads below use fixed offsets and would run past the end of a short
    // file.
    ASSERT_EQ(bmp.size(), slot.file_bytes);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(U32(bmp, 2), slot.file_bytes);
    EXPECT_EQ(U32(bmp, 6), 0u) << "reserved words";
    EXPECT_EQ(U32(bmp, 10), 1078u);
    EXPECT_EQ(U32(bmp, 14), 40u);
    EXPECT_EQ(static_cast<int32_t>(U32(bmp, 18)), slot.width);
    EXPECT_EQ(static_cast<int32_t>(U32(bmp, 22)), slot.height) << "positive: rows bottom-up";
    EXPECT_EQ(U16(bmp, 26), 1);
    EXPECT_EQ(U16(bmp, 28), 8);
    EXPECT_EQ(U32(bmp, 30), 0u) << "uncompressed";
    // The image size counts the padding: 200 * 200 = 40000 for the farewell picture, not 197 *
    // 200.
    EXPECT_EQ(U32(bmp, 34), static_cast<uint32_t>(slot.row_bytes * slot.height));
    EXPECT_EQ(U32(bmp, 46), 256u);
    EXPECT_EQ(U32(bmp, 50), slot.important_colours);
    EXPECT_EQ(bmp[53], 0) << "entry 0 takes its red from byte 53";
  }
}

TEST_F(ArtgenOutput, ColourTableReservedBytesAndRowPaddingAreZero) {
  for (const SlotCase& slot : kSlots) {
    SCOPED_TRACE(slot.file);
    const auto bmp = Load(0, slot);
    ASSERT_EQ(bmp.size(), slot.file_bytes);
    // The reserved byte of entry i is at 57 + 4 * i, exactly where ShownColour reads the red of
    // entry i + 1. A nonzero value would tint the next colour.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(bmp[54 + 4 * i + 3], 0) << "entry " << i;
    for (int row = 0; row < slot.height; ++row) {
      // Three padding bytes per row for the farewell and integrity pictures, one for the altered
      // picture, and none for the logo, whose 568 is already a multiple of four.
      for (int x = slot.width; x < slot.row_bytes; ++x) {
        EXPECT_EQ(bmp[1078 + static_cast<size_t>(row) * slot.row_bytes + x], 0) << "row " << row;
      }
    }
  }
}

TEST_F(ArtgenOutput, FarewellPictureLeavesTheTwoFixedEntriesUnused) {
  const SlotCase& slot = kSlots[0];
  const auto bmp = Load(0, slot);
  ASSERT_EQ(bmp.size(), slot.file_bytes);
  for (int y = 0; y < slot.height; ++y) {
    // Indices 0 to 253 are the 254 important colours of this slot, which leaves 254 and 255 free.
    for (int x = 0; x < slot.width; ++x) ASSERT_LE(PixelAt(bmp, slot, x, y), 253) << x << "," << y;
  }
}

TEST_F(ArtgenOutput, LogoKeepsColourZeroAroundTheNameForTheStars) {
  const SlotCase& slot = kSlots[3];
  const auto bmp = Load(0, slot);
  ASSERT_EQ(bmp.size(), slot.file_bytes);
  // Counts the pixels of colour 0. Of 568 * 142 = 80656 pixels, between 26886 and 72589 have to be
  // sky.
  int zero = 0;
  for (int y = 0; y < slot.height; ++y) {
    for (int x = 0; x < slot.width; ++x) zero += PixelAt(bmp, slot, x, y) == 0;
  }
  // Enough open sky for the stars, enough letter for a logo.
  EXPECT_GT(zero, slot.width * slot.height / 3);
  EXPECT_LT(zero, slot.width * slot.height * 9 / 10);
  for (int x = 0; x < slot.width; ++x) {
    EXPECT_EQ(PixelAt(bmp, slot, x, 0), 0);
    EXPECT_EQ(PixelAt(bmp, slot, x, slot.height - 1), 0);
  }
  // The components cannot be negative, so a sum of zero means that each of them is zero.
  const Shown sky = ShownColour(bmp, slot, 0);
  EXPECT_EQ(sky.red + sky.green + sky.blue, 0) << "colour 0 is black behind the stars";
}

TEST_F(ArtgenOutput, AlteredReportColoursAreBrightOnDark) {
  const SlotCase& slot = kSlots[1];
  const auto bmp = Load(0, slot);
  ASSERT_EQ(bmp.size(), slot.file_bytes);
  // Entry 255 is the text colour and entry 0 the ground. Green and blue together reach at most
  // 126; red is left out because it comes from reserved bytes, which are zero.
  const Shown text = ShownColour(bmp, slot, 255);
  const Shown ground = ShownColour(bmp, slot, 0);
  EXPECT_GE(text.green + text.blue, 100);
  EXPECT_LE(ground.green + ground.blue, 10);
}

// The typed lines of the integrity and farewell screens fall on dark parts of their pictures.
struct TextArea {
  int slot;
  int left, top, right, bottom;  // picture coordinates, inclusive
};
// A one-line area is 7 rows high and 8 columns wide per character: 29 characters from column 3 end
// at 3 + 29 * 8 - 1 = 234. The areas from column 0 to 196 cover the full width of the farewell
// picture.
constexpr std::array<TextArea, 6> kTextAreas = {{
    {2, 3, 50, 234, 56},   // "Checking release integrity..."
    {2, 3, 110, 58, 116},  // "passed."
    {0, 38, 20, 181, 26},  // "... quorvantis ..."
    {0, 0, 50, 196, 56},   // contact lines
    {0, 0, 60, 196, 76},
    {0, 0, 140, 196, 176},  // recruiting lines
}};

TEST_F(ArtgenOutput, TypedTextFallsOnDarkAreas) {
  for (const TextArea& area : kTextAreas) {
    const SlotCase& slot = kSlots[static_cast<size_t>(area.slot)];
    SCOPED_TRACE(std::string(slot.file) + " row " + std::to_string(area.top));
    const auto bmp = Load(0, slot);
    ASSERT_EQ(bmp.size(), slot.file_bytes);
    for (int y = area.top; y <= area.bottom; ++y) {
      for (int x = area.left; x <= area.right; ++x) {
        const Shown c = ShownColour(bmp, slot, PixelAt(bmp, slot, x, y));
        // The limit is 48 of a possible 3 * 63 = 189. Being a sum, it does not depend on the
        // slot's green and blue swap. The assertion ends the test at the first bright pixel
        // instead of reporting thousands.
        ASSERT_LE(c.red + c.green + c.blue, 48) << "at " << x << "," << y;
      }
    }
  }
}

// artgen's command line: --out only (previews come from `introtool record --snapshots`); anything else
// is a GNU usage error (the problem, then where the help is) and exit 2, with nothing written.
TEST(ArtgenCommandLine, AnythingButOutIsAUsageErrorAndExit2) {
  const std::string artgen = INTRO_BINARY_DIR "/tools/artgen";
  const auto dir = fs::temp_directory_path() / ("artgen_args_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // No arguments, an unknown option after a valid --out, --out without its value, and a bare
  // operand. The first list spells out its type because the loop cannot deduce one from the nested
  // braces alone.
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               {"--out", dir.string(), "--preview", dir.string()},
                                               {"--out"},
                                               {dir.string()}}) {
    const ToolResult run = RunTool(artgen, args);
    // back() on an empty vector is undefined, hence the test for the case without arguments.
    EXPECT_EQ(run.exit_code, 2) << (args.empty() ? "" : args.back());
    EXPECT_TRUE(run.stderr_text.starts_with("artgen: ")) << run.stderr_text;
    EXPECT_TRUE(run.stderr_text.ends_with("\nTry 'artgen --help' for more information.\n"))
        << run.stderr_text;
    // Exactly two line ends: one line for the problem and one for the hint, with no usage text in
    // between.
    EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 2);
  }
  // The second case names this directory in a valid --out, so the whole command line has to be
  // checked before anything is written.
  EXPECT_TRUE(fs::is_empty(dir));
  const ToolResult help = RunTool(artgen, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.stdout_text.starts_with("usage: artgen --out DIR\n"));
  fs::remove_all(dir);
}

}  // namespace
