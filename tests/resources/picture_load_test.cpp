// SPDX-License-Identifier: GPL-3.0-or-later
// Putting up the four pictures from synthetic program files: where the trailer points, the palettes,
// the rows, and the failures.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/display.h"
#include "platform/files.h"
#include "platform/process.h"
#include "resources/picture.h"
#include "support/memory_files.h"
#include "support/program_file.h"

namespace {

// The fixture keeps the parts of a synthetic program file, which a test alters before it calls
// Run. Run assembles them afresh each time, so a change made afterwards has no effect on the file
// already mounted.
class PictureLoad : public ::testing::Test {
 protected:
  // Slot s gets the seed 10 + s, which is why the expected pixels and colours below are worked out
  // with 10 to 13.
  void SetUp() override { parts_.pictures = MakeSlotPictures(10); }
  // The mounted files and the loaded logo rows are global state that outlives a test object, so
  // both are cleared for the next test.
  void TearDown() override {
    UnmountMemoryFiles();
    ResetPictures();
  }
  // Mounts the program file and runs body after switching to mode 13h and filling the screen with 0x77.
  int Run(const std::function<void()>& body) {
    MountProgramFile(AssembleProgramFile(parts_).bytes);
    return RunHeadlessBody([&] {
      SetVideoMode(kModeGraphics);
      std::memset(ScreenMemory, 0x77, kScreenBytes);
      body();
    });
  }
  ProgramFileParts parts_;
};

// One arrangement of the program file: which picture follows which, the filler bytes between them
// and those ahead of the trailer.
struct Layout {
  const char* name;
  std::array<int, kImageSlots> order;
  std::array<size_t, kImageSlots> gaps;
  size_t gap_before_trailer;
};

class PictureLayouts : public PictureLoad, public ::testing::WithParamInterface<Layout> {};

// Each slot is loaded in a run of its own, so a palette or pixel left by one picture cannot make
// another pass. The offsets read through ImageOffset are compared with those the assembler
// recorded, then the loaded picture is sampled.
TEST_P(PictureLayouts, PicturesInAnyOrderWithGapsAreFoundThroughTheirOffsets) {
  parts_.order = GetParam().order;
  parts_.gap_before = GetParam().gaps;
  parts_.gap_before_trailer = GetParam().gap_before_trailer;
  const AssembledProgramFile file = AssembleProgramFile(parts_);
  for (int s = 0; s < kImageSlots; ++s) {
    const auto slot = static_cast<ImageSlot>(s);
    std::array<uint32_t, kImageSlots> found{};
    DacPalette palette{};
    std::vector<uint8_t> screen;
    const int open_before = OpenFileCount();  // a fatal end in an earlier test leaves its file open
    ASSERT_EQ(Run([&] {
                FileHandle f = OpenProgramFile();
                for (int t = 0; t < kImageSlots; ++t) found[t] = ImageOffset(f, static_cast<ImageSlot>(t));
                // Closed here so that the count of open files at the end speaks for LoadPicture
                // and not for this handle.
                FileClose(f);
                LoadPicture(slot);
                palette = CurrentPalette();
                screen.assign(ScreenMemory, ScreenMemory + kScreenBytes);
              }),
              0);
    EXPECT_EQ(found, file.offsets);
    EXPECT_EQ(palette, ExpectedPaletteAfterLoad(slot, parts_.pictures[s])) << "slot " << s;
    if (slot == ImageSlot::kLogo) {
      // The logo is checked in LogoRows and not on the screen. Its row 0 is the last row stored,
      // because a BMP keeps its rows from the bottom up.
      ASSERT_NE(LogoRows[0], nullptr);
      EXPECT_EQ(LogoRows[0][5], SlotPicturePixel(slot, 10 + s, 5, kLogoHeight - 1));
    } else {
      // The screen column at which each slot's picture begins; the logo's 0 only fills its place.
      // Stored row 0 is the bottom line, so the farewell's pixel 3 lies at 199 * 320 + 60 + 3 =
      // 63,743.
      const int column = std::array{60, 82, 30, 0}[s];
      EXPECT_EQ(screen[199 * kScreenWidth + column + 3], SlotPicturePixel(slot, 10 + s, 3, 0))
          << "slot " << s;
    }
    EXPECT_EQ(OpenFileCount(), open_before);
  }
}

// The gaps of 1, 3, 7 and 513 bytes move pictures to uneven places, so a loader that assumed fixed
// or aligned positions would fail.
INSTANTIATE_TEST_SUITE_P(Orders, PictureLayouts,
                         ::testing::Values(Layout{"packed", {0, 1, 2, 3}, {0, 0, 0, 0}, 0},
                                           Layout{"reversed_with_gaps", {3, 2, 1, 0}, {7, 1, 4096, 3}, 11},
                                           Layout{"shuffled", {2, 0, 3, 1}, {0, 513, 0, 2}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Indexed by the slot's number, so the names have to stay in the enum's order.
const char* SlotName(ImageSlot slot) {
  constexpr const char* kNames[] = {"Farewell", "Altered", "Integrity", "Logo"};
  return kNames[static_cast<int>(slot)];
}

struct PaletteCase {
  ImageSlot slot;
  // Entries below this number come from the colour table and those from it up to 255 are listed in
  // `fixed`: with 254, entries 254 and 255 are fixed.
  int entries_from_table;
  bool swapped;  // green and blue shown from the table's red and green bytes the other way round
  std::vector<std::pair<int, DacColor>> fixed;
};

class PicturePalettes : public PictureLoad, public ::testing::WithParamInterface<PaletteCase> {};

// The loader reads the table from byte 53, one before its start, so each triple is shifted: the
// red of entry i is the reserved byte of entry i - 1. The test plants known values there and
// checks where each one ends up.
TEST_P(PicturePalettes, RedsComeFromByte53AndTheReservedBytesAndFixedEntriesHold) {
  const PaletteCase& c = GetParam();
  const int s = static_cast<int>(c.slot);
  auto& picture = parts_.pictures[s];
  picture[kPalettePictureOffset] = 0xA4;  // entry 0's red: 0xA4 >> 2 = 41
  // Dropping the low two bits of i * 4 + 3 gives i modulo 64. Entry 69's byte is 279 - 256 = 23,
  // and 23 >> 2 = 5, the red expected of entry 70. The added 3 fills the two bits that must
  // vanish.
  for (int i = 0; i < kPaletteEntries; ++i)
    picture[ColourTableOffset(i) + 3] = static_cast<uint8_t>(i * 4 + 3);
  DacPalette palette{};
  ASSERT_EQ(Run([&] {
              LoadPicture(c.slot);
              palette = CurrentPalette();
            }),
            0);
  EXPECT_EQ(palette[0].red, 41);
  // Starts at 1 because entry 0 has no entry before it; its red is byte 53, checked just above.
  for (int i = 1; i < c.entries_from_table; ++i) {
    ASSERT_EQ(palette[i].red, (i - 1) & 63) << "entry " << i;
    // Read one byte early: g0 is entry i-1's reserved byte, g1 entry i's blue, g2 its green.
    const StoredColour self = SlotPictureColour(c.slot, static_cast<uint8_t>(10 + s), i);
    // The DAC takes six bits per colour, so 0 to 255 becomes 0 to 63.
    const uint8_t g1 = self.blue >> 2;
    const uint8_t g2 = self.green >> 2;
    ASSERT_EQ(palette[i].green, c.swapped ? g2 : g1) << "entry " << i;
    ASSERT_EQ(palette[i].blue, c.swapped ? g1 : g2) << "entry " << i;
  }
  for (const auto& [index, colour] : c.fixed) EXPECT_EQ(palette[index], colour) << "entry " << index;
  // Compares all 256 entries with the helper's result, which also covers entry 0's green and blue.
  EXPECT_EQ(palette, ExpectedPaletteAfterLoad(c.slot, picture));
}

INSTANTIATE_TEST_SUITE_P(
    Slots, PicturePalettes,
    ::testing::Values(PaletteCase{ImageSlot::kLogo, 255, false, {{255, {63, 63, 63}}}},
                      PaletteCase{ImageSlot::kIntegrity, 255, true, {{255, {63, 63, 0}}}},
                      PaletteCase{ImageSlot::kAltered, 256, true, {}},
                      PaletteCase{ImageSlot::kFarewell, 254, true, {{254, {63, 63, 0}}, {255, {63, 63, 0}}}}),
    [](const auto& info) { return std::string(SlotName(info.param.slot)); });

// Where a picture stands and what becomes of the rest of the screen. The columns from first to
// last span a whole stored row: 30 to 289 is 260 bytes, a multiple of four as BMP rows must be.
struct PlacementCase {
  ImageSlot slot;
  int first_column;  // of the stored row on screen
  int last_column;   // inclusive, the padding included
  bool clears_screen;
  int zero_edge_column;  // -1: none
};

class PicturePlacement : public PictureLoad, public ::testing::WithParamInterface<PlacementCase> {};

// Compares every pixel of the screen, so a stray write outside the picture shows up as a change
// from the 0x77 that Run filled in, or from 0 where the picture clears the screen first.
TEST_P(PicturePlacement, RowsStandUprightInTheirColumnsAndNothingElseMoves) {
  const PlacementCase& c = GetParam();
  const int s = static_cast<int>(c.slot);
  const SlotGeometry& g = kSlotGeometry[s];
  std::vector<uint8_t> screen;
  ASSERT_EQ(Run([&] {
              LoadPicture(c.slot);
              screen.assign(ScreenMemory, ScreenMemory + kScreenBytes);
            }),
            0);
  const auto seed = static_cast<uint8_t>(10 + s);
  for (int y = 0; y < kScreenHeight; ++y) {
    const int stored_row = kScreenHeight - 1 - y;
    for (int x = 0; x < kScreenWidth; ++x) {
      const uint8_t got = screen[y * kScreenWidth + x];
      uint8_t want = c.clears_screen ? 0 : 0x77;
      if (x >= c.first_column && x <= c.last_column) {
        const int column = x - c.first_column;
        // Columns beyond the picture's width are the row's padding, which is drawn too and shows
        // as 0.
        want = column < g.width ? SlotPicturePixel(c.slot, seed, column, stored_row) : 0;
      } else if (x == c.zero_edge_column) {
        want = 0;
      }
      ASSERT_EQ(got, want) << "x " << x << " y " << y;
    }
  }
}

// The altered picture blanks column 81, just left of its first column 82. The -1 of the others can
// match no x. The logo is absent because its rows go to memory and have a test of their own.
INSTANTIATE_TEST_SUITE_P(Slots, PicturePlacement,
                         ::testing::Values(PlacementCase{ImageSlot::kIntegrity, 30, 289, false, -1},
                                           PlacementCase{ImageSlot::kAltered, 82, 237, false, 81},
                                           PlacementCase{ImageSlot::kFarewell, 60, 259, true, -1}),
                         [](const auto& info) { return std::string(SlotName(info.param.slot)); });

// Goes through every pixel of the logo, with row r expected to be stored row kLogoHeight - 1 - r.
TEST_F(PictureLoad, TheLogosRowZeroIsTheLastStoredRowAndEachRowIsItsOwnBlock) {
  const int open_before = OpenFileCount();
  ASSERT_EQ(Run([] { LoadLogo(); }), 0);
  const auto seed = static_cast<uint8_t>(10 + 3);
  for (int r = 0; r < kLogoHeight; ++r) {
    ASSERT_NE(LogoRows[r], nullptr);
    const int stored_row = kLogoHeight - 1 - r;
    for (int x = 0; x < kLogoWidth; ++x) {
      ASSERT_EQ(LogoRows[r][x], SlotPicturePixel(ImageSlot::kLogo, seed, x, stored_row)) << r << "," << x;
    }
  }
  // Exactly height times width, so nothing else may still be held on the heap after the load.
  EXPECT_EQ(HeapBytesTaken(), static_cast<size_t>(kLogoHeight * kLogoWidth));
  EXPECT_EQ(OpenFileCount(), open_before);
}

TEST_F(PictureLoad, AHeapLimitEndsTheLogoWith203AfterTakingRowsFromTheBottomUp) {
  constexpr int kRowsThatFit = 5;
  const int code = Run([&] {
    // Room for five rows and 100 bytes over, too little for a sixth, so the load must stop at that
    // row and not at the first.
    SetHeapLimit(kRowsThatFit * kLogoWidth + 100);
    LoadLogo();
  });
  EXPECT_EQ(code, kErrorHeapExhausted);
  for (int r = 0; r < kLogoHeight; ++r) {
    // Rows are taken in the order stored, from the highest index down, so the five that fit are
    // the last five of LogoRows and the others stay null.
    const bool taken = r >= kLogoHeight - kRowsThatFit;
    EXPECT_EQ(LogoRows[r] != nullptr, taken) << "row " << r;
  }
  EXPECT_EQ(LogoRows[kLogoHeight - 1][0], SlotPicturePixel(ImageSlot::kLogo, 13, 0, 0));
  // The palette was written before the rows: what the load had done stays.
  EXPECT_EQ(CurrentPalette()[255], (DacColor{63, 63, 63}));
}

// `damage` changes the parts before the file is assembled, while `truncate_to` cuts the finished
// bytes. With `mount` false no file is put up at all.
struct FailureCase {
  const char* name;
  int code;
  std::function<void(ProgramFileParts&)> damage;
  bool mount = true;
  size_t truncate_to = 0;  // 0: keep
};

class PictureFailures : public PictureLoad, public ::testing::WithParamInterface<FailureCase> {};

// Does not use Run, which would mount the parts whole: this test has to shorten the bytes or leave
// the file out. It loads the integrity picture, slot 2, so damage to a picture has to be done at
// index 2.
TEST_P(PictureFailures, ABrokenProgramFileEndsThePictureLoadWithItsErrorNumber) {
  const FailureCase& c = GetParam();
  c.damage(parts_);
  auto bytes = AssembleProgramFile(parts_).bytes;
  if (c.truncate_to != 0) bytes.resize(c.truncate_to);
  if (c.mount) {
    MountProgramFile(bytes);
  } else {
    // A path with no file behind it, so opening the program file is what fails.
    SetProgramPath("/tmp/no_such_quorvantis_program.exe");
  }
  testing::internal::CaptureStdout();
  const int code = RunHeadlessBody([] {
    SetVideoMode(kModeGraphics);
    LoadPicture(ImageSlot::kIntegrity);
  });
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, c.code);
  char expected[32];
  // The code is padded to three digits, so 2 would read 002. Only the start of the output is
  // compared, since what follows "at " is not fixed here.
  std::snprintf(expected, sizeof expected, "Runtime error %03d at ", c.code);
  EXPECT_EQ(out.rfind(expected, 0), 0u) << out;
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureFailures,
                         ::testing::Values(FailureCase{"offset_far_past_the_end", kErrorShortRead,
                                                       [](ProgramFileParts& p) {
                                                         // Points slot 2 at the highest 32-bit offset, far
                                                         // beyond the end of the file, so nothing can be read
                                                         // there.
                                                         p.override_offset[2] = true;
                                                         p.offset_override[2] = 0xFFFFFFFF;
                                                       }},
                                           FailureCase{"rows_run_past_the_end", kErrorShortRead,
                                                       [](ProgramFileParts& p) {
                                                         // The rows alone need 260 * 200 = 52,000 bytes, so
                                                         // 40,000 cannot hold them. The picture is placed
                                                         // last because otherwise the missing bytes would be
                                                         // read from the picture behind it and no short read
                                                         // would occur.
                                                         p.pictures[2].resize(
                                                             40'000);  // the last picture, cut short
                                                         p.order = {0, 1, 3, 2};
                                                         p.override_offset[2] = false;
                                                       }},
                                           FailureCase{"file_shorter_than_the_trailer", kErrorShortRead,
                                                       [](ProgramFileParts&) {}, true, 100},
                                           FailureCase{"missing_program_file", kErrorFileNotFound,
                                                       [](ProgramFileParts&) {}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
