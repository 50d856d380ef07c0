// SPDX-License-Identifier: GPL-3.0-or-later
// File access by name: DOS-style error numbers for each failure, short reads, seeks outside the file,
// memory files, and files left open by a run that failed.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "fresh_platform.h"
#include "hosts/posix/posix_system.h"
#include "support/headless_run.h"
#include "support/memory_files.h"
#include "support/program_file.h"
#include "support/without_root.h"

namespace {

class FilesTest : public FreshPlatform {
 protected:
  void SetUp() override {
    FreshPlatform::SetUp();
    WriteBytes(Path("ten.bin"), PatternBytes(10, 1));
    std::filesystem::create_directories(Path("folder"));
  }
  std::string Path(const std::string& name) const { return (folder_.path() / name).string(); }

  // The error number an open of this name gives (0 when it opens).
  int OpenError(const std::string& name) {
    int error = -1;
    FileHandle file = TryOpenFile(name, &error);
    if (file.IsOpen()) FileClose(file);
    return error;
  }
  // The exit code of f (it is expected to end the program).
  template <typename F>
  int ExitCodeOf(F f) {
    testing::internal::CaptureStdout();
    int code = -1;
    try {
      f();
    } catch (const ProgramExit& exit) {
      code = exit.code;
    }
    report_ = testing::internal::GetCapturedStdout();
    return code;
  }

  TempFolder folder_;
  std::string report_;
};

TEST_F(FilesTest, OpenFailuresGiveTheirDosErrorNumbers) {
  struct Case {
    std::string name;
    int error;
  };
  const Case cases[] = {
      {Path("ten.bin"), 0},
      {Path("missing.bin"), kErrorFileNotFound},
      {"", kErrorFileNotFound},
      {Path("no-such-folder/ten.bin"), kErrorPathNotFound},
      {Path("ten.bin/inside"), kErrorPathNotFound},  // a file used as a folder
      {Path("folder"), kErrorAccessDenied},          // a folder is not a file
      {Path("folder/"), kErrorAccessDenied},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenError(c.name), c.error) << c.name;
  EXPECT_EQ(OpenFileCount(), 0);
}

TEST_F(FilesTest, AnUnreadableFileIsAccessDenied) {
  ::chmod(Path("ten.bin").c_str(), 0);
  RunWithoutRoot(folder_.path(), [&] { EXPECT_EQ(OpenError(Path("ten.bin")), kErrorAccessDenied); });
}

TEST_F(FilesTest, OpenFileFailureIsFatalWithTheNumber) {
  EXPECT_EQ(ExitCodeOf([&] { OpenFile(Path("missing.bin")); }), kErrorFileNotFound);
  EXPECT_TRUE(report_.starts_with("Runtime error 002 at ")) << report_;
  EXPECT_EQ(ExitCodeOf([&] { OpenFile(Path("folder")); }), kErrorAccessDenied);
  EXPECT_EQ(ExitCodeOf([&] { OpenFile(Path("nowhere/x")); }), kErrorPathNotFound);
}

TEST_F(FilesTest, ReadsAtSeekPositionsAndReportsTheSize) {
  const std::vector<uint8_t> bytes = PatternBytes(10, 1);
  FileHandle file = OpenFile(Path("ten.bin"));
  EXPECT_EQ(FileSize(file), 10);
  uint8_t got[4] = {};
  FileSeek(file, 6);
  FileRead(file, got, 4);  // up to the very end
  EXPECT_EQ(std::vector<uint8_t>(got, got + 4), std::vector<uint8_t>(bytes.begin() + 6, bytes.end()));
  FileSeek(file, 0);
  FileRead(file, got, 2);
  FileRead(file, got + 2, 2);  // reads move the position on
  EXPECT_EQ(std::vector<uint8_t>(got, got + 4), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4));
  FileClose(file);
  EXPECT_EQ(OpenFileCount(), 0);
}

TEST_F(FilesTest, ShortReadsAndSeeksOutsideTheFileAreError100) {
  struct Case {
    int64_t position;
    size_t count;
    int code;  // -1: the read succeeds
  };
  const Case cases[] = {
      {0, 10, -1}, {0, 11, 100},   {9, 1, -1},   {9, 2, 100},  {10, 1, 100},
      {10, 0, -1}, {1000, 1, 100}, {-1, 1, 100}, {-5, 4, 100},
  };
  for (const bool in_memory : {false, true}) {
    const std::string name = in_memory ? "/memory/ten.bin" : Path("ten.bin");
    if (in_memory) MountMemoryFile(name, PatternBytes(10, 1));
    for (const Case& c : cases) {
      FileHandle file = OpenFile(name);
      std::vector<uint8_t> buffer(c.count + 1);
      FileSeek(file, c.position);
      EXPECT_EQ(ExitCodeOf([&] { FileRead(file, buffer.data(), c.count); }), c.code)
          << name << " at " << c.position << ", " << c.count << " bytes";
      if (c.code == 100) {
        EXPECT_TRUE(report_.starts_with("Runtime error 100 at ")) << report_;
      }
      FileClose(file);
    }
  }
}

TEST_F(FilesTest, ReadSomeGivesWhatIsThere) {
  FileHandle file = OpenFile(Path("ten.bin"));
  uint8_t buffer[16];
  EXPECT_EQ(FileReadSome(file, buffer, 16), 10u);
  EXPECT_EQ(FileReadSome(file, buffer, 16), 0u);
  FileClose(file);
}

TEST_F(FilesTest, MemoryFilesShadowTheHostAndCountAsOpenFiles) {
  MountMemoryFile(Path("ten.bin"), {1, 2, 3});
  FileHandle file = OpenFile(Path("ten.bin"));
  EXPECT_EQ(OpenFileCount(), 1);
  EXPECT_EQ(FileSize(file), 3);
  FileClose(file);
  EXPECT_EQ(OpenFileCount(), 0);
}

TEST_F(FilesTest, FilesLeftOpenByAFailedRunAreClosedAtItsEnd) {
  static std::string name;
  name = Path("ten.bin");
  testing::internal::CaptureStdout();
  const int code = RunHeadlessBody([] {
    FileHandle file = OpenFile(name);
    uint8_t buffer[20];
    FileRead(file, buffer, 20);
  });
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 100);
  EXPECT_EQ(OpenFileCount(), 0);
}

TEST(DosErrors, HostErrorsMapToDosNumbers) {
  struct Case {
    int host;
    int dos;
  };
  const Case cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EISDIR, 5}, {EPERM, 5}, {EMFILE, 4}, {EIO, 161},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorFromErrno(c.host), c.dos) << "errno " << c.host;
  EXPECT_GE(DosErrorFromErrno(EOVERFLOW), 150);  // anything else is a device error
}

}  // namespace
