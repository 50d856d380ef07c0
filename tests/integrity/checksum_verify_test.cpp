// SPDX-License-Identifier: GPL-3.0-or-later
// VerifyRelease over synthetic program files and release files: the verdict, which files are folded,
// the soft failure of a missing release file and the fatal ones of the program file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "integrity/checksum.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/memory_files.h"
#include "support/program_file.h"

namespace {

using Files = std::vector<std::vector<uint8_t>>;

class VerifyReleaseRun : public ::testing::Test {
 protected:
  void TearDown() override {
    UnmountMemoryFiles();
    ResetChecksum();
  }
  // Mounts the release files under their names and a program file listing `listed` with `expected`.
  void Prepare(const std::vector<std::string>& listed, ChecksumBytes expected,
               const std::vector<std::pair<std::string, std::vector<uint8_t>>>& present) {
    for (const auto& [name, bytes] : present) MountMemoryFile(name, bytes);
    ProgramFileParts parts;
    parts.pictures = MakeSlotPictures(1);
    parts.release_names = listed;
    parts.checksum = expected;
    MountProgramFile(AssembleProgramFile(parts).bytes);
  }
  // Runs VerifyRelease from the starting constant; returns the exit code.
  int Verify() {
    ResetChecksum();
    return RunHeadlessBody([this] { verdict_ = VerifyRelease(); });
  }
  bool verdict_ = false;
};

TEST_F(VerifyReleaseRun, UnalteredFilesPassAndTheAccumulatorHoldsTheFold) {
  const Files files = {PatternBytes(1001, 1), PatternBytes(4096, 2), PatternBytes(3, 3)};
  const ChecksumBytes fold = ReferenceFold(files);
  Prepare({"A.DAT", "B.DAT", "C.DAT"}, fold, {{"A.DAT", files[0]}, {"B.DAT", files[1]}, {"C.DAT", files[2]}});
  ASSERT_EQ(Verify(), 0);
  EXPECT_TRUE(verdict_);
  EXPECT_EQ(ChecksumAccumulator, fold);
  EXPECT_EQ(OpenFileCount(), 0);
}

TEST_F(VerifyReleaseRun, OneAlteredByteOrAnotherListOrderFails) {
  const Files files = {PatternBytes(1001, 1), PatternBytes(3, 3)};
  const ChecksumBytes fold = ReferenceFold(files);
  auto altered = files[0];
  altered[996] ^= 0x40;  // a fourth byte of a group
  Prepare({"A.DAT", "C.DAT"}, fold, {{"A.DAT", altered}, {"C.DAT", files[1]}});
  ASSERT_EQ(Verify(), 0);
  EXPECT_FALSE(verdict_);
  // The 3-byte file draws on the byte before it, so the order of the list counts.
  Prepare({"C.DAT", "A.DAT"}, fold, {{"A.DAT", files[0]}, {"C.DAT", files[1]}});
  ASSERT_EQ(Verify(), 0);
  EXPECT_FALSE(verdict_);
}

TEST_F(VerifyReleaseRun, AMissingSecondFileFailsAfterFoldingOnlyTheFirst) {
  const Files files = {PatternBytes(64, 1), PatternBytes(64, 2), PatternBytes(64, 3)};
  Prepare({"A.DAT", "MISSING.DAT", "C.DAT"}, ReferenceFold(files),
          {{"A.DAT", files[0]}, {"C.DAT", files[2]}});
  ASSERT_EQ(Verify(), 0);  // a missing release file is no fatal error
  EXPECT_FALSE(verdict_);
  EXPECT_EQ(ChecksumAccumulator, ReferenceFold({files[0]}));
  EXPECT_EQ(OpenFileCount(), 0);
}

TEST_F(VerifyReleaseRun, AnEmptyFirstRecordComparesTheStartingConstant) {
  Prepare({}, kChecksumStart, {});
  ASSERT_EQ(Verify(), 0);
  EXPECT_TRUE(verdict_);
  Prepare({}, {0, 0, 0, 0}, {});
  ASSERT_EQ(Verify(), 0);
  EXPECT_FALSE(verdict_);
}

TEST_F(VerifyReleaseRun, ARecordLongerThanTwelveFails) {
  // The list names one file whose fold matches, but its second record claims 13 characters.
  const auto file = PatternBytes(10, 5);
  MountMemoryFile("A.DAT", file);
  auto plain = MakePlainList({"A.DAT", "BBBBBBBBBBBB"});
  plain[13] = 13;
  const ChecksumBytes expected = ReferenceFold({file});
  ProgramFileParts parts;
  parts.pictures = MakeSlotPictures(1);
  auto program = AssembleProgramFile(parts).bytes;
  const auto trailer = MakeTrailer({0, 0, 0, 0}, plain, expected);
  std::copy(trailer.begin(), trailer.end(), program.end() - kTrailerBytes);
  MountProgramFile(program);
  ASSERT_EQ(Verify(), 0);
  EXPECT_FALSE(verdict_);
}

TEST_F(VerifyReleaseRun, AProgramFileProblemEndsTheRunWithItsErrorNumber) {
  SetProgramPath("/tmp/no_such_quorvantis_program.exe");
  testing::internal::CaptureStdout();
  EXPECT_EQ(Verify(), kErrorFileNotFound);
  MountProgramFile(std::vector<uint8_t>(50, 0));  // shorter than the trailer
  EXPECT_EQ(Verify(), kErrorShortRead);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Runtime error 002 at "), std::string::npos) << out;
  EXPECT_NE(out.find("Runtime error 100 at "), std::string::npos) << out;
}

TEST_F(VerifyReleaseRun, ReleaseFilesAreLookedUpInTheCurrentFolder) {
  const auto dir = std::filesystem::temp_directory_path() / ("verify_cwd_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = PatternBytes(3 * 1024 * 1024 + 7, 11);  // more than one read block
  std::ofstream(dir / "BIG.DAT", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), file.size());
  Prepare({"BIG.DAT"}, ReferenceFold({file}), {});
  const auto previous = std::filesystem::current_path();
  ASSERT_EQ(Verify(), 0);
  EXPECT_FALSE(verdict_) << "found although the current folder does not hold it";
  std::filesystem::current_path(dir);
  ASSERT_EQ(Verify(), 0);
  std::filesystem::current_path(previous);
  EXPECT_TRUE(verdict_);
  std::filesystem::remove_all(dir);
}

// The verdict stays the current folder's; only when the first release file is missing there but lies
// beside the program file is whoever started the intro told, in one line, where it looked and where to
// start it from.
TEST_F(VerifyReleaseRun, AFirstReleaseFileOnlyBesideTheProgramFileIsNotedWithTheFolderLookedIn) {
  const std::string beside = "/memory/rel/";
  const std::string note =
      "A.NFO is not in " + std::filesystem::current_path().string() +
      ", where the intro looks for its release files, but beside the program file: start "
      "the intro from its own folder, /memory/rel";
  const struct {
    const char* what;
    std::vector<std::string> here;   // release files in the current folder
    std::vector<std::string> by_it;  // release files beside the program file
    std::vector<std::string> notes;
  } cases[] = {
      {"the first only beside the program file", {}, {"A.NFO", "B.DIZ"}, {note}},
      {"the first in the current folder too", {"A.NFO", "B.DIZ"}, {"A.NFO", "B.DIZ"}, {}},
      {"the first nowhere", {}, {"B.DIZ"}, {}},
      {"only the second only beside the program file", {"A.NFO"}, {"A.NFO", "B.DIZ"}, {}},
  };
  const std::vector<uint8_t> a = PatternBytes(100, 1), b = PatternBytes(50, 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UnmountMemoryFiles();
    for (const std::string& name : c.here) MountMemoryFile(name, name == "A.NFO" ? a : b);
    for (const std::string& name : c.by_it) MountMemoryFile(beside + name, name == "A.NFO" ? a : b);
    ProgramFileParts parts;
    parts.pictures = MakeSlotPictures(1);
    parts.release_names = {"A.NFO", "B.DIZ"};
    parts.checksum = ReferenceFold({a, b});
    MountProgramFile(AssembleProgramFile(parts).bytes, beside + "quorvantis.exe");
    ResetChecksum();
    std::vector<std::string> notes;
    ASSERT_EQ(RunHeadlessBody([this] { verdict_ = VerifyRelease(); }, &notes), 0);
    EXPECT_EQ(verdict_, c.here.size() == 2) << "the verdict is the current folder's";
    EXPECT_EQ(notes, c.notes);
    EXPECT_EQ(OpenFileCount(), 0);
  }
}

// A file of 2 GiB or more: its size does not fit a signed 32-bit count, and it must still be folded.
TEST_F(VerifyReleaseRun, AFileOfTwoGibibytesAndMoreIsFoldedNotSkipped) {
  const auto dir = std::filesystem::temp_directory_path() / ("verify_big_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::vector<uint8_t> tail = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  constexpr int64_t kZeros = int64_t{1} << 31;
  {
    // Sparse: 2 GiB of zeros, then the tail.
    const int fd = ::open((dir / "BIG2G.DAT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), kZeros), static_cast<ssize_t>(tail.size()));
    ::close(fd);
  }
  // The zero groups change acc0..acc2 by nothing and leave a zero fourth byte: the file folds like
  // one zero group followed by its tail.
  std::vector<uint8_t> model(4 + tail.size(), 0);
  std::copy(tail.begin(), tail.end(), model.begin() + 4);
  const ChecksumBytes expected = ReferenceFold({model});
  ASSERT_NE(expected, ReferenceFold({}));
  Prepare({"BIG2G.DAT"}, expected, {});
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const int code = Verify();
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(code, 0);
  EXPECT_TRUE(verdict_);
}

}  // namespace
