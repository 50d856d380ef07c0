// SPDX-License-Identifier: GPL-3.0-or-later
// introtool on a stranger's files and an unlucky disk: inspect and verify open regular files only and
// read the trailer by position (a device, a FIFO or a 3 GB file ends at once), pack refuses a picture
// or an executable by its size and kind before reading it, names from a trailer are printed escaped,
// and the recorder's first output that cannot be written ends the run with one line naming it and the
// operating system's reason, leaving no partial frame, video or timeline.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "reliability_support.h"
#include "resources/trailer.h"
#include "support/tool_run.h"

namespace reliability {
namespace {

constexpr int64_t kThreeGigabytes = int64_t{3} << 30;

size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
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

// A file of this size that takes no room (a hole), or a regular file with this text.
void MakeSparseFile(const fs::path& path, int64_t bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, bytes), 0);
  ::close(fd);
}

TEST(ToolInput, VerifyReportsAListedFifoAsNotOpenableInsteadOfWaiting) {
  TempFolder folder;
  ASSERT_EQ(::mkfifo((folder.path() / "PIPE").c_str(), 0644), 0);
  WriteProgramFileListing(folder.path() / "intro.exe", {"PIPE"});
  const ToolResult run = RunTool(kIntroTool, {"verify", "intro.exe", "."}, folder.path(), 20);
  EXPECT_EQ(run.exit_code, 1) << run.stdout_text;
  EXPECT_NE(run.stdout_text.find("PIPE          cannot be opened: not a regular file"), std::string::npos)
      << run.stdout_text;
  EXPECT_NE(run.stdout_text.find("verdict: failed"), std::string::npos) << run.stdout_text;
}

TEST(ToolInput, InspectAndVerifyPrintControlBytesOfANameEscaped) {
  TempFolder folder;
  // An OSC title change and a screen clear, 12 bytes: a valid record.
  const std::string hostile = "\x1b]0;pwn\x07\x1b[2J";
  ASSERT_EQ(hostile.size(), 12u);
  WriteProgramFileListing(folder.path() / "intro.exe", {hostile, "OK.TXT"});
  for (const char* command : {"inspect", "verify"}) {
    SCOPED_TRACE(command);
    const ToolResult run = RunTool(kIntroTool, {command, "intro.exe"}, folder.path(), 20);
    const std::string out = run.stdout_text + run.stderr_text;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    EXPECT_EQ(out.find('\x07'), std::string::npos) << out;
    EXPECT_NE(out.find("\\x1B]0;pwn\\x07\\x1B[2J"), std::string::npos) << out;
    EXPECT_NE(out.find("OK.TXT"), std::string::npos) << out;
  }
}

// What stands where a program file is expected.
struct HostileFile {
  const char* name;
  std::function<std::string(const fs::path& folder)> make;  // returns the path to give
  const char* reason;                                       // in the one error line; "" when it is no error
};

const HostileFile kHostileFiles[] = {
    {"DevZero", [](const fs::path&) { return std::string("/dev/zero"); },
     "/dev/zero: cannot be read: not a regular file"},
    {"Fifo",
     [](const fs::path& folder) {
       const fs::path fifo = folder / "fifo";
       ::mkfifo(fifo.c_str(), 0644);
       return fifo.string();
     },
     "fifo: cannot be read: not a regular file"},
    {"Folder", [](const fs::path& folder) { return folder.string(); },
     ": cannot be read: is a folder, not a regular file"},
    {"Missing", [](const fs::path& folder) { return (folder / "gone.exe").string(); },
     "gone.exe: cannot be read: No such file or directory"},
    {"ShorterThanTheTrailer",
     [](const fs::path& folder) {
       WriteBytes(folder / "short.exe", std::vector<uint8_t>(115, 1));
       return (folder / "short.exe").string();
     },
     "short.exe: 115 bytes, shorter than the 116-byte trailer"},
};

TEST(ToolInput, InspectAndVerifyEndAtOnceWithOneLineNamingAFileThatIsNoProgramFileAndWhy) {
  for (const HostileFile& file : kHostileFiles) {
    for (const char* command : {"inspect", "verify"}) {
      SCOPED_TRACE(std::string(file.name) + " " + command);
      TempFolder folder;
      const std::string path = file.make(folder.path());
      const ToolResult run = RunTool(kIntroTool, {command, path}, folder.path(), 20);
      // verify's 1 is its verdict "altered"; a file it cannot read is trouble, 2, as for cmp and diff.
      EXPECT_EQ(run.exit_code, command == std::string("verify") ? 2 : 1);
      EXPECT_TRUE(run.stderr_text.starts_with("introtool: ")) << run.stderr_text;
      EXPECT_EQ(run.stdout_text, "");
      EXPECT_NE(run.stderr_text.find(file.reason), std::string::npos) << run.stderr_text;
      EXPECT_EQ(Lines(run.stderr_text), 1u) << run.stderr_text;
    }
  }
}

TEST(ToolInput, InspectAndVerifyReadOnlyTheTrailerOfA3GigabyteFile) {
  TempFolder folder;
  const fs::path big = folder.path() / "big.exe";
  MakeSparseFile(big, kThreeGigabytes);
  // Reading it whole would take seconds and gigabytes; the trailer alone is read at once (and, all
  // zeros, it points at no picture).
  const ToolResult inspect = RunTool(kIntroTool, {"inspect", big.string()}, folder.path(), 20);
  EXPECT_EQ(inspect.exit_code, 1) << inspect.stderr_text;
  EXPECT_NE(inspect.stdout_text.find("3221225472 bytes, trailer at 3221225356"), std::string::npos)
      << inspect.stdout_text;
  const ToolResult verify = RunTool(kIntroTool, {"verify", big.string()}, folder.path(), 20);
  EXPECT_EQ(verify.exit_code, 1);
  EXPECT_NE(verify.stdout_text.find("verdict: failed"), std::string::npos) << verify.stdout_text;
}

// Inputs of `introtool pack` that are turned away before they are read.
struct HostilePackInput {
  const char* name;
  const char* option;  // which input it takes the place of
  std::function<std::string(const fs::path& folder)> make;
  const char* reason;
};

const HostilePackInput kHostilePackInputs[] = {
    {"PictureOf3Gigabytes", "--logo",
     [](const fs::path& folder) {
       // A BMP's signature and 8 bits per pixel, then holes: refused by its size.
       MakeSparseFile(folder / "huge.bmp", kThreeGigabytes);
       std::fstream head(folder / "huge.bmp", std::ios::in | std::ios::out | std::ios::binary);
       head.write("BM", 2);
       head.seekp(28);
       head.put(8);
       return (folder / "huge.bmp").string();
     },
     "huge.bmp: is 3221225472 bytes; the logo picture (568x142, 8-bit BMP) is 81734 bytes"},
    {"PictureFromAFifo", "--altered",
     [](const fs::path& folder) {
       ::mkfifo((folder / "pipe.bmp").c_str(), 0644);
       return (folder / "pipe.bmp").string();
     },
     "pipe.bmp: altered picture cannot be read: not a regular file"},
    {"ExecutableOf3Gigabytes", "--exe",
     [](const fs::path& folder) {
       MakeSparseFile(folder / "huge.exe", kThreeGigabytes);
       return (folder / "huge.exe").string();
     },
     "huge.exe: executable is 3221225472 bytes, more than the 64 MiB"},
    {"ExecutableIsText", "--exe",
     [](const fs::path& folder) {
       const std::string text = "#!/bin/sh\necho this is no intro\n";
       WriteBytes(folder / "intro.sh", std::vector<uint8_t>(text.begin(), text.end()));
       return (folder / "intro.sh").string();
     },
     "intro.sh: is not an executable this project builds (neither an ELF nor a PE file nor a WebAssembly "
     "module)"},
    {"ExecutableIsPlainMsDos", "--exe",
     [](const fs::path& folder) {
       WriteBytes(folder / "dos.exe", MakeExecutable(4096));
       return (folder / "dos.exe").string();
     },
     "dos.exe: is an MS-DOS executable without a PE header"},
    {"ExecutableIsAnElfFor32BitArm", "--exe",
     [](const fs::path& folder) {
       std::vector<uint8_t> elf(4096, 0);
       const uint8_t head[] = {0x7F, 'E', 'L', 'F', 1, 1, 1, 0};
       std::copy(std::begin(head), std::end(head), elf.begin());
       elf[18] = 0x28;  // ARM
       WriteBytes(folder / "arm.elf", elf);
       return (folder / "arm.elf").string();
     },
     "arm.elf: is an ELF file for another machine"},
    {"ExecutableFromDevZero", "--exe", [](const fs::path&) { return std::string("/dev/zero"); },
     "/dev/zero: executable cannot be read: not a regular file"},
};

TEST(ToolInput, PackRefusesAHostileExecutableOrPictureByItsKindAndSizeBeforeReadingIt) {
  for (const HostilePackInput& input : kHostilePackInputs) {
    SCOPED_TRACE(input.name);
    TempFolder folder;
    WriteSlotPictureFiles(folder.path().string(), 7);
    WriteBytes(folder.path() / "intro", MakePeExecutable(4096));
    std::vector<std::string> args = {"pack", "--out", (folder.path() / "out").string()};
    for (const char* option : {"--exe", "--farewell", "--altered", "--integrity", "--logo"}) {
      const std::string name = std::string(option).substr(2);
      const std::string given = option == std::string(input.option)
                                    ? input.make(folder.path())
                                    : (folder.path() / (name == "exe" ? "intro" : name + ".bmp")).string();
      args.insert(args.end(), {option, given});
    }
    const ToolResult run = RunTool(kIntroTool, args, folder.path(), 20);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.stderr_text.find(input.reason), std::string::npos) << run.stderr_text;
    EXPECT_EQ(Lines(run.stderr_text), 1u) << run.stderr_text;
    EXPECT_FALSE(fs::exists(folder.path() / "out"));
  }
}

// A small file system that fills up: a 64 KiB tmpfs, mounted where the test asks (needs root).
class FullDisk {
 public:
  explicit FullDisk(const fs::path& at) : at_(at) {
    fs::create_directories(at);
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~FullDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }

 private:
  fs::path at_;
  bool mounted_ = false;
};

class RecordOutputFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = folder_.path() / "quorvantis.exe";
    WriteBytes(program_, SyntheticProgramFile());
    out_ = folder_.path() / "out";
    fs::create_directories(out_);
  }
  ToolResult Record(std::vector<std::string> extra) {
    std::vector<std::string> args = {"record",      program_.string(), "--out",
                                     out_.string(), "--key-at-frame",  "40"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunTool(kIntroTool, args, folder_.path(), 120);
  }
  // One line on standard error naming the file and the reason, exit 74 (EX_IOERR: the output failed
  // during the run), and no timeline of half a run.
  void ExpectOneLine(const ToolResult& run, const std::string& what) {
    EXPECT_EQ(run.exit_code, 74);
    EXPECT_TRUE(run.stderr_text.starts_with("introtool: ")) << run.stderr_text;
    EXPECT_NE(run.stderr_text.find(what), std::string::npos) << run.stderr_text;
    EXPECT_EQ(Lines(run.stderr_text), 1u) << run.stderr_text;
    EXPECT_FALSE(fs::exists(out_ / "timeline.jsonl"));
    EXPECT_FALSE(fs::exists(out_ / "text-screen.txt"));
  }

  TempFolder folder_;
  fs::path program_;
  fs::path out_;
};

TEST_F(RecordOutputFailure, AFullDiskUnderTheFramesNamesTheFrameAndLeavesOnlyWholeFrames) {
  FullDisk disk(folder_.path() / "disk");
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  fs::create_directory_symlink(folder_.path() / "disk", out_ / "frames");
  const ToolResult run = Record({"--frames", "1-40"});
  ExpectOneLine(run, "frames/frame-0000");
  EXPECT_NE(run.stderr_text.find(".png: cannot be written: No space left on device"), std::string::npos);
  // Every frame left is whole: the failed one was removed, those before it end with PNG's IEND chunk.
  int frames = 0;
  for (const auto& entry : fs::directory_iterator(folder_.path() / "disk")) {
    const std::string bytes = ReadTextFile(entry.path());
    EXPECT_TRUE(bytes.ends_with(std::string("IEND\xAE\x42\x60\x82", 8))) << entry.path();
    ++frames;
  }
  EXPECT_GT(frames, 0);
  EXPECT_LT(frames, 40);
}

TEST_F(RecordOutputFailure, AFullDiskUnderTheVideoNamesTheVideoAndLeavesNoneBehind) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  FullDisk disk(folder_.path() / "disk");
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  const fs::path video = folder_.path() / "disk" / "intro.mp4";
  const ToolResult run = Record({"--video", video.string()});
  ExpectOneLine(run, video.string() + ": cannot be written: ");
  EXPECT_NE(run.stderr_text.find("No space left on device"), std::string::npos) << run.stderr_text;
  EXPECT_FALSE(fs::exists(video));
}

TEST_F(RecordOutputFailure, ATimelineThatCannotBeWrittenIsNamedWithTheReason) {
  fs::create_symlink("/dev/full", out_ / "timeline.jsonl");
  const ToolResult run = Record({});
  EXPECT_EQ(run.exit_code, 74);
  EXPECT_EQ(run.stderr_text, "introtool: " + (out_ / "timeline.jsonl").string() +
                                 ": cannot be written: No space left on device\n");
}

TEST_F(RecordOutputFailure, AFramesFolderThatCannotBeMadeIsNamedItself) {
  WriteBytes(out_ / "frames", {1, 2, 3});
  const ToolResult run = Record({"--frames", "1-2"});
  EXPECT_EQ(run.exit_code, 73);  // EX_CANTCREAT
  EXPECT_TRUE(
      run.stderr_text.starts_with("introtool: " + (out_ / "frames").string() + ": cannot be created: "))
      << run.stderr_text;
  EXPECT_EQ(Lines(run.stderr_text), 1u) << run.stderr_text;
  EXPECT_FALSE(fs::exists(out_ / "timeline.jsonl"));
}

}  // namespace
}  // namespace reliability
