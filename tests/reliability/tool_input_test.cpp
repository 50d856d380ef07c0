// introtool inspect and verify on a stranger's program file: a FIFO named in the list is reported as
// not openable instead of blocking the tool, and names with control bytes are printed escaped, so that
// a trailer cannot send sequences to the terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "reliability_support.h"
#include "resources/trailer.h"

namespace reliability {
namespace {

struct ToolRun {
  int exit_code = -1;
  std::string out;
};

// introtool with arguments, ended after 20 s (exit code 124) so that a blocked tool fails the test.
ToolRun RunTool(const fs::path& folder, const std::string& arguments) {
  const fs::path out = folder / "tool.out";
  const std::string command = "cd '" + folder.string() + "' && timeout 20 '" + kIntroTool + "' " + arguments +
                              " >'" + out.string() + "' 2>&1 </dev/null";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadTextFile(out)};
}

// A program file whose list holds these names (records written by hand, any bytes).
void WriteProgramFileListing(const fs::path& path, const std::vector<std::string>& names) {
  ProgramFileParts parts;
  parts.pictures = MakeSlotPictures(3);
  AssembledProgramFile file = AssembleProgramFile(parts);
  std::array<uint8_t, kReleaseListBytes> plain{};
  for (size_t k = 0; k < names.size(); ++k) {
    plain[k * kReleaseNameRecordBytes] = static_cast<uint8_t>(names[k].size());
    std::copy(names[k].begin(), names[k].end(), plain.begin() + k * kReleaseNameRecordBytes + 1);
  }
  const auto trailer = MakeTrailer(file.offsets, plain, kChecksumStart);
  std::copy(trailer.begin(), trailer.end(), file.bytes.end() - kTrailerBytes);
  WriteBytes(path, file.bytes);
}

TEST(ToolInput, VerifyReportsAListedFifoAsNotOpenableInsteadOfWaiting) {
  TempFolder folder;
  ASSERT_EQ(::mkfifo((folder.path() / "PIPE").c_str(), 0644), 0);
  WriteProgramFileListing(folder.path() / "intro.exe", {"PIPE"});
  const ToolRun run = RunTool(folder.path(), "verify intro.exe .");
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_NE(run.out.find("PIPE          cannot be opened"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("verdict: failed"), std::string::npos) << run.out;
}

TEST(ToolInput, InspectAndVerifyPrintControlBytesOfANameEscaped) {
  TempFolder folder;
  // An OSC title change and a screen clear, 12 bytes: a valid record.
  const std::string hostile = "\x1b]0;pwn\x07\x1b[2J";
  ASSERT_EQ(hostile.size(), 12u);
  WriteProgramFileListing(folder.path() / "intro.exe", {hostile, "OK.TXT"});
  for (const char* command : {"inspect intro.exe", "verify intro.exe ."}) {
    SCOPED_TRACE(command);
    const ToolRun run = RunTool(folder.path(), command);
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x07'), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\\x1B]0;pwn\\x07\\x1B[2J"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("OK.TXT"), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace reliability
