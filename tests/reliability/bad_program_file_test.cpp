// SPDX-License-Identifier: GPL-3.0-or-later
// Program files that are cut, damaged or point their trailer anywhere, run through `introtool record`:
// each ends with its exact exit code and report line at the use that meets the damage, never crashes
// or hangs, and leaves its folder untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "resources/trailer.h"

namespace reliability {
namespace {

// Trailer entry s of an assembled file set to value.
void SetOffset(std::vector<uint8_t>& file, int slot, uint32_t value) {
  const size_t at = file.size() - kTrailerBytes + 4 * static_cast<size_t>(slot);
  for (int b = 0; b < 4; ++b) file[at + b] = static_cast<uint8_t>(value >> (8 * b));
}

uint32_t Size32(const std::vector<uint8_t>& file) { return static_cast<uint32_t>(file.size()); }

struct ProgramFileCase {
  const char* name;
  // Turns the valid file (release passing, or failing when release_fails) into the case's file.
  std::function<void(std::vector<uint8_t>&)> damage;
  bool release_fails;
  int exit_code;
  size_t palettes;  // uploads done before the end: integrity, (altered,) logo, farewell
  bool animated;    // frames were presented
};

const ProgramFileCase kProgramFileCases[] = {
    {"Empty", [](auto& f) { f.clear(); }, false, 100, 0, false},
    {"OneByteShorterThanTheTrailer", [](auto& f) { f.assign(f.end() - (kTrailerBytes - 1), f.end()); }, false,
     100, 0, false},
    {"OnlyATrailerOfZeros", [](auto& f) { f.assign(kTrailerBytes, 0); }, false, 100, 0, false},
    {"IntegrityOffsetPastTheEnd", [](auto& f) { SetOffset(f, 2, Size32(f) + 4096); }, false, 100, 0, false},
    {"IntegrityOffsetAtTheVeryEnd", [](auto& f) { SetOffset(f, 2, Size32(f)); }, false, 100, 0, false},
    {"IntegrityOffsetIntoTheTrailer", [](auto& f) { SetOffset(f, 2, Size32(f) - kTrailerBytes + 16); }, false,
     100, 0, false},
    {"IntegrityOffsetAllOnes", [](auto& f) { SetOffset(f, 2, 0xFFFFFFFFu); }, false, 100, 0, false},
    // The palette is read from the first 1077 bytes; a picture that ends inside its rows has put up its
    // palette before the short read.
    {"IntegrityPictureRowsRunPastTheEnd", [](auto& f) { SetOffset(f, 2, Size32(f) - 2000); }, false, 100, 1,
     false},
    {"LogoOffsetAllOnes", [](auto& f) { SetOffset(f, 3, 0xFFFFFFFFu); }, false, 100, 1, false},
    {"LogoCutShort",
     [](auto& f) {
       // The logo is the last picture: take 1000 bytes out of its rows, the trailer still behind it.
       f.erase(f.end() - kTrailerBytes - 1000, f.end() - kTrailerBytes);
     },
     false, 100, 2, false},
    {"FarewellOffsetAtTheVeryEnd", [](auto& f) { SetOffset(f, 0, Size32(f)); }, false, 100, 2, true},
    // The altered picture is read only when the check fails.
    {"AlteredOffsetPastTheEndWithAPassingRelease", [](auto& f) { SetOffset(f, 1, 0xFFFFFFFFu); }, false, 0, 3,
     true},
    {"AlteredOffsetPastTheEndWithAFailingRelease", [](auto& f) { SetOffset(f, 1, 0xFFFFFFFFu); }, true, 100,
     1, false},
    // An offset elsewhere inside the file is used without complaint.
    {"EveryOffsetZero",
     [](auto& f) {
       for (int s = 0; s < kImageSlots; ++s) SetOffset(f, s, 0);
     },
     false, 0, 3, true},
};

class BadProgramFile : public RecordFixture, public ::testing::WithParamInterface<ProgramFileCase> {};

TEST_P(BadProgramFile, EndsWithItsErrorAtTheUseThatMeetsTheDamage) {
  const ProgramFileCase& c = GetParam();
  ChecksumBytes checksum = kChecksumStart;
  if (c.release_fails) checksum[0] ^= 1;
  std::vector<uint8_t> file = AssembleProgramFile(Parts({}, checksum)).bytes;
  c.damage(file);
  WriteBytes(ProgramPath(), file);

  const RecordResult run = Record();
  EXPECT_EQ(run.exit_code, c.exit_code);
  if (c.exit_code == 0) {
    EXPECT_EQ(run.stdout_text, "");
  } else {
    EXPECT_TRUE(IsFatalReport(run.stdout_text, c.exit_code));
  }
  EXPECT_EQ(CountEvents(run.timeline, "palette"), c.palettes);
  EXPECT_EQ(CountEvents(run.timeline, "present") > 0, c.animated);
  ASSERT_FALSE(run.timeline.empty());
  EXPECT_EQ(run.timeline.back().event, "exit");
  EXPECT_EQ(run.timeline.back().value, c.exit_code);
  // A fatal error leaves the display in graphics mode: only the start's mode set happened.
  if (c.exit_code != 0) {
    EXPECT_EQ(CountEvents(run.timeline, "mode"), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadProgramFile, ::testing::ValuesIn(kProgramFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What stands at the program file's path when it is not a readable file: the first open fails.
struct ProgramPathCase {
  const char* name;
  std::function<void(const fs::path& path)> make;
  int exit_code;
};

const ProgramPathCase kProgramPathCases[] = {
    {"Missing", [](const fs::path&) {}, 2},
    {"AFolder", [](const fs::path& p) { fs::create_directory(p); }, 5},
    {"AFifoThatNobodyWrites", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, 5},
    {"ADanglingLink", [](const fs::path& p) { fs::create_symlink("gone.exe", p); }, 2},
};

class ProgramPathAt : public RecordFixture, public ::testing::WithParamInterface<ProgramPathCase> {};

TEST_P(ProgramPathAt, TheFirstOpenEndsTheRunWithItsError) {
  GetParam().make(ProgramPath());
  const RecordResult run = Record();
  EXPECT_EQ(run.exit_code, GetParam().exit_code);
  EXPECT_TRUE(IsFatalReport(run.stdout_text, GetParam().exit_code));
  EXPECT_EQ(CountEvents(run.timeline, "palette"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramPathAt, ::testing::ValuesIn(kProgramPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The heap: the BackBuffer (64,000 bytes) first, then the logo's rows of 568 bytes from the bottom up.
struct HeapCase {
  const char* name;
  size_t limit_bytes;
  int exit_code;
  size_t palettes;
};

const HeapCase kHeapCases[] = {
    {"NoRoomForTheBackBuffer", 63'999, 203, 1},
    {"TheHundredthLogoRowFails", 64'000 + 99 * 568, 203, 2},
    {"TheLastLogoRowFails", 64'000 + 142 * 568 - 1, 203, 2},
    {"ExactlyEnough", 64'000 + 142 * 568, 0, 3},
};

class HeapLimit : public RecordFixture, public ::testing::WithParamInterface<HeapCase> {};

TEST_P(HeapLimit, ARequestPastTheLimitIsError203) {
  const HeapCase& c = GetParam();
  WriteBytes(ProgramPath(), AssembleProgramFile(Parts()).bytes);
  const RecordResult run = Record({"--heap-limit", std::to_string(c.limit_bytes)});
  EXPECT_EQ(run.exit_code, c.exit_code);
  if (c.exit_code != 0) {
    EXPECT_TRUE(IsFatalReport(run.stdout_text, c.exit_code));
  }
  EXPECT_EQ(CountEvents(run.timeline, "palette"), c.palettes);
  EXPECT_EQ(CountEvents(run.timeline, "present") > 0, c.exit_code == 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeapLimit, ::testing::ValuesIn(kHeapCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace reliability
