// SPDX-License-Identifier: GPL-3.0-or-later
// Release files and names the check may meet, through `introtool record`: a file that cannot be opened
// (missing, a folder, a FIFO, a dangling link, unreadable) is the verdict false and nothing else; files of
// 0 to 4 bytes and one past 2 GiB are folded for real; names of 0, 12 and 13 characters and names with a
// path. The verdict shows as the altered picture's upload: 3 palette uploads when the release passes, 4
// when it fails. Every run ends with exit code 0 and leaves its folder as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "resources/trailer.h"
#include "support/without_root.h"

namespace reliability {
namespace {

constexpr size_t kPassed = 3;
constexpr size_t kFailed = 4;

class BadRelease : public RecordFixture {
 protected:
  // Packs a program file that lists `names` and expects `checksum`, runs it, and gives the verdict's
  // palette count after checking the run's end.
  size_t RunWithList(const std::vector<std::string>& names, ChecksumBytes checksum) {
    WriteBytes(ProgramPath(), AssembleProgramFile(Parts(names, checksum)).bytes);
    return RunProgramFile();
  }
  size_t RunProgramFile() {
    const RecordResult run = Record();
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.stdout_text, "");
    return CountEvents(run.timeline, "palette");
  }
};

// A listed file that cannot be opened: the verdict is false, whatever the expected value, with no report.
struct UnopenableCase {
  const char* name;
  std::function<void(const fs::path& file)> make;  // makes (or not) what the name finds
};

const UnopenableCase kUnopenableCases[] = {
    {"Missing", [](const fs::path&) {}},
    {"AFolder", [](const fs::path& file) { fs::create_directory(file); }},
    {"AFifoThatNobodyWrites", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }},
    {"ADanglingLink", [](const fs::path& file) { fs::create_symlink("NOWHERE.TXT", file); }},
    {"ALinkLoop", [](const fs::path& file) { fs::create_symlink(file.filename(), file); }},
};

class UnopenableRelease : public BadRelease, public ::testing::WithParamInterface<UnopenableCase> {};

TEST_P(UnopenableRelease, IsTheVerdictFalse) {
  GetParam().make(Work() / "B.TXT");
  WriteBytes(Work() / "A.TXT", PatternBytes(10, 1));
  // The expected value of A.TXT alone: only the unopenable second file can make the check fail.
  EXPECT_EQ(RunWithList({"A.TXT", "B.TXT"}, ReferenceFold({PatternBytes(10, 1)})), kFailed);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnopenableRelease, ::testing::ValuesIn(kUnopenableCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BadRelease, AnUnreadableFileIsTheVerdictFalse) {
  WriteBytes(Work() / "A.TXT", PatternBytes(10, 1));
  fs::permissions(Work() / "A.TXT", fs::perms::none);
  RunWithoutRoot(Work().parent_path(),
                 [&] { EXPECT_EQ(RunWithList({"A.TXT"}, ReferenceFold({PatternBytes(10, 1)})), kFailed); },
                 {kIntroTool});
}

// Short files: the verdict comes from the real fold, and a wrong expected value fails.
TEST_F(BadRelease, FilesOfZeroToFourBytesAreFoldedForReal) {
  for (size_t bytes = 0; bytes <= 4; ++bytes) {
    SCOPED_TRACE(std::to_string(bytes) + " bytes");
    const std::vector<uint8_t> content = PatternBytes(bytes, 7 + static_cast<uint32_t>(bytes));
    WriteBytes(Work() / "SHORT.BIN", content);
    const ChecksumBytes fold = ReferenceFold({content});
    EXPECT_EQ(RunWithList({"SHORT.BIN"}, fold), kPassed);
    ChecksumBytes wrong = fold;
    wrong[bytes == 0 ? 3 : bytes - 1] ^= 0x80;  // the accumulator byte the file's last byte reaches
    EXPECT_EQ(RunWithList({"SHORT.BIN"}, wrong), kFailed);
  }
}

// 2 GiB + 3 bytes: past a signed 32-bit size. A sparse file with data at both ends; its fold equals the
// fold of those ends alone, because the zero groups between them change nothing the last groups don't set.
TEST_F(BadRelease, AFilePastTwoGibibytesIsFolded) {
  const int64_t size = (int64_t{1} << 31) + 3;
  const std::vector<uint8_t> head = PatternBytes(8, 21);
  const std::vector<uint8_t> tail = PatternBytes(7, 22);  // the last complete group and the 3-byte one
  const fs::path big = Work() / "BIG.BIN";
  const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), size - 7), static_cast<ssize_t>(tail.size()));
  ::close(fd);
  ASSERT_EQ(fs::file_size(big), static_cast<uintmax_t>(size));

  std::vector<uint8_t> ends = head;
  ends.insert(ends.end(), tail.begin(), tail.end());
  const ChecksumBytes fold = ReferenceFold({ends});
  ASSERT_NE(fold, kChecksumStart);
  ChecksumBytes wrong = fold;
  wrong[2] ^= 1;
  WriteBytes(ProgramPath(), AssembleProgramFile(Parts({"BIG.BIN"}, fold)).bytes);
  EXPECT_EQ(RunProgramFile(), kPassed);
  WriteBytes(ProgramPath(), AssembleProgramFile(Parts({"BIG.BIN"}, wrong)).bytes);
  EXPECT_EQ(RunProgramFile(), kFailed);
}

// Names: the list is written by hand, so that lengths the packer refuses can be put in.
struct NameCase {
  const char* name;
  std::vector<std::string> files;  // made in the work folder (with their folders), content from the name
  std::vector<std::string> list;   // the records, in order
  int poke_length;                 // > 0: record 0's length byte is set to this afterwards
  bool expect_from_files;          // expected value: the fold of `files` (else the starting constant)
  size_t palettes;
};

std::vector<uint8_t> ContentOf(const std::string& name) {
  return PatternBytes(37 + name.size(), static_cast<uint32_t>(std::hash<std::string>{}(name)));
}

const NameCase kNameCases[] = {
    {"EmptyFirstRecordNamesNoFile", {}, {}, 0, false, kPassed},
    {"EmptyFirstRecordIgnoresTheRecordsBehindIt", {"A.TXT"}, {}, 0, false, kPassed},
    {"TwelveCharactersFillTheRecord", {"ABCDEFGH.TXT"}, {"ABCDEFGH.TXT"}, 0, true, kPassed},
    {"ALengthByteOfThirteenIsADamagedList", {"ABCDEFGH.TXT"}, {"ABCDEFGH.TXT"}, 13, true, kFailed},
    {"ALengthByteOfThirteenFailsEvenAgainstTheStartValue",
     {"ABCDEFGH.TXT"},
     {"ABCDEFGH.TXT"},
     13,
     false,
     kFailed},
    {"ANameWithAFolderIsOpenedAsGiven", {"SUB/DATA.BIN"}, {"SUB/DATA.BIN"}, 0, true, kPassed},
    {"ANameWithAFolderThatIsMissing", {}, {"NOPE/DATA.BN"}, 0, false, kFailed},
};

class ReleaseName : public BadRelease, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ReleaseName, GivesTheVerdictOfWhatItNames) {
  const NameCase& c = GetParam();
  std::vector<std::vector<uint8_t>> contents;
  for (const auto& name : c.files) {
    fs::create_directories((Work() / name).parent_path());
    WriteBytes(Work() / name, ContentOf(name));
    contents.push_back(ContentOf(name));
  }
  const ChecksumBytes expected = c.expect_from_files ? ReferenceFold(contents) : kChecksumStart;
  std::array<uint8_t, kReleaseListBytes> plain = MakePlainList(c.list);
  if (c.poke_length > 0) plain[0] = static_cast<uint8_t>(c.poke_length);
  AssembledProgramFile file = AssembleProgramFile(Parts({}, expected));
  const auto trailer = MakeTrailer(file.offsets, plain, expected);
  std::copy(trailer.begin(), trailer.end(), file.bytes.end() - kTrailerBytes);
  WriteBytes(ProgramPath(), file.bytes);
  EXPECT_EQ(RunProgramFile(), c.palettes);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReleaseName, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace reliability
