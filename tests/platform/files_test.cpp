// SPDX-License-Identifier: GPL-3.0-or-later
// File access by name: DOS-style error numbers for each failure, short reads, seeks outside the file,
// memory files, files handed over block by block (read, or from memory), and files left open
// by a run that failed.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fresh_platform.h"
#include "hosts/posix/posix_system.h"
#include "support/headless_run.h"
#include "support/memory_files.h"
#include "support/program_file.h"
#include "support/without_root.h"

namespace {

// Every test starts with a ten.bin of 10 patterned bytes and an empty subfolder in a temporary
// folder of its own. Error numbers are checked in two ways: OpenError reads what a failed open
// reports, and ExitCodeOf catches the exit of a call that ends the program.
class FilesTest : public FreshPlatform {
 protected:
  void SetUp() override {
    FreshPlatform::SetUp();
    WriteBytes(Path("ten.bin"), PatternBytes(10, 1));
    std::filesystem::create_directories(Path("folder"));
  }
  void TearDown() override {
    // Goes before the base TearDown, which closes leftover files and unmounts the memory ones. A
    // system declared inside a test body no longer exists by now, so it must not stay installed.
    InstallSystem(&TheMemoryFilesSystem());  // after a test that put another system in
    FreshPlatform::TearDown();
  }
  std::string Path(const std::string& name) const { return (folder_.path() / name).string(); }

  // The error number an open of this name gives (0 when it opens).
  int OpenError(const std::string& name) {
    // Starts at -1, so an open that never sets the number cannot pass for the 0 of success.
    int error = -1;
    FileHandle file = TryOpenFile(name, &error);
    // Closing what did open lets a caller check afterwards that OpenFileCount is back to 0.
    if (file.IsOpen()) FileClose(file);
    return error;
  }
  // The exit code of f (it is expected to end the program).
  template <typename F>
  int ExitCodeOf(F f) {
    // The runtime error report goes to stdout, so the output is captured around f and kept in
    // report_. GoogleTest allows one stdout capture at a time, so f must not start another. A
    // result of -1 means f returned without ending the program.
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
  // Output of the latest ExitCodeOf call; the next call overwrites it, so check it in between.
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
  // Root is not bound by permission bits and could open the file even with mode 0, so the check
  // runs without root rights.
  RunWithoutRoot(folder_.path(), [&] { EXPECT_EQ(OpenError(Path("ten.bin")), kErrorAccessDenied); });
}

TEST_F(FilesTest, OpenFileFailureIsFatalWithTheNumber) {
  EXPECT_EQ(ExitCodeOf([&] { OpenFile(Path("missing.bin")); }), kErrorFileNotFound);
  // Only the first failure's text is checked: error 2 is printed padded to three digits. The calls
  // below replace report_.
  EXPECT_TRUE(report_.starts_with("Runtime error 002 at ")) << report_;
  EXPECT_EQ(ExitCodeOf([&] { OpenFile(Path("folder")); }), kErrorAccessDenied);
  EXPECT_EQ(ExitCodeOf([&] { OpenFile(Path("nowhere/x")); }), kErrorPathNotFound);
}

TEST_F(FilesTest, ReadsAtSeekPositionsAndReportsTheSize) {
  const std::vector<uint8_t> bytes = PatternBytes(10, 1);
  FileHandle file = OpenFile(Path("ten.bin"));
  EXPECT_EQ(FileSize(file), 10);
  uint8_t got[4] = {};
  // 6 + 4 = 10, the file size, so this is the last position from which four bytes can be read.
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
  // With 10 bytes in the file, a read passes when it starts at 0 or later and ends by 10: 9 + 1
  // passes, 9 + 2 does not. Reading nothing at the very end is allowed.
  const Case cases[] = {
      {0, 10, -1}, {0, 11, 100},   {9, 1, -1},   {9, 2, 100},  {10, 1, 100},
      {10, 0, -1}, {1000, 1, 100}, {-1, 1, 100}, {-5, 4, 100},
  };
  for (const bool in_memory : {false, true}) {
    const std::string name = in_memory ? "/memory/ten.bin" : Path("ten.bin");
    if (in_memory) MountMemoryFile(name, PatternBytes(10, 1));
    for (const Case& c : cases) {
      FileHandle file = OpenFile(name);
      // One byte more than asked for, so that even the case of 0 bytes passes a pointer to real
      // storage.
      std::vector<uint8_t> buffer(c.count + 1);
      // Stands outside ExitCodeOf: seeking to -5 or 1000 must itself succeed, and the error comes
      // only from the read that follows.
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
  // At the end of the file the answer is a count of 0, not error 100 as with FileRead.
  EXPECT_EQ(FileReadSome(file, buffer, 16), 0u);
  FileClose(file);
}

TEST_F(FilesTest, MemoryFilesShadowTheHostAndCountAsOpenFiles) {
  MountMemoryFile(Path("ten.bin"), {1, 2, 3});
  FileHandle file = OpenFile(Path("ten.bin"));
  EXPECT_EQ(OpenFileCount(), 1);
  // The file of the same name on disk has 10 bytes, so a size of 3 shows that the mounted one was
  // opened.
  EXPECT_EQ(FileSize(file), 3);
  FileClose(file);
  EXPECT_EQ(OpenFileCount(), 0);
}

// Collects what FileScan hands over; `on_first_piece` runs before the first piece is looked at.
class CollectingSink final : public FileBytesSink {
 public:
  void Take(const uint8_t* bytes, size_t count) override {
    // Runs once per sink, since pieces is never reset, and before the bytes are copied. A test can
    // thus change the file while a block is already handed over but not yet looked at.
    if (pieces == 0 && on_first_piece) on_first_piece();
    ++pieces;
    seen.insert(seen.end(), bytes, bytes + count);
  }
  std::vector<uint8_t> seen;
  int pieces = 0;
  std::function<void()> on_first_piece;
};

TEST_F(FilesTest, ScanHandsOverEveryByteInOrderFromTheSystemOrFromMemory) {
  // Past several blocks, and ending inside one, from the start and from an odd position.
  const std::vector<uint8_t> bytes = PatternBytes(8 * kFileScanBlockBytes + 4097 * 3, 5);
  WriteBytes(Path("big.bin"), bytes);
  MountMemoryFile("/memory/big.bin", bytes);
  struct Way {
    const char* what;
    HostSystem* system;
    std::string name;
  };
  const Way ways[] = {
      {"read", &ThePosixSystem(), Path("big.bin")},
      {"from memory", &TheMemoryFilesSystem(), "/memory/big.bin"},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    InstallSystem(way.system);
    for (const int64_t from : {int64_t{0}, int64_t{4099}}) {
      FileHandle file = OpenFile(way.name);
      FileSeek(file, from);
      CollectingSink sink;
      const int64_t count = FileSize(file) - from;
      FileScan(file, count, sink);
      EXPECT_TRUE(sink.seen == std::vector<uint8_t>(bytes.begin() + from, bytes.end())) << "from " << from;
      // The scan moves the caller's handle on by the count, here to the end of the file, so the
      // one-byte scan below has nothing left to read.
      EXPECT_EQ(file.position, FileSize(file));
      EXPECT_EQ(ExitCodeOf([&] { FileScan(file, 1, sink); }), 100) << "one byte past the end";
      FileClose(file);
    }
  }
}

TEST_F(FilesTest, AFileThatShrinksWhileItIsScannedIsAShortScanNotACrash) {
  const std::vector<uint8_t> bytes = PatternBytes(size_t{4} << 20, 9);
  WriteBytes(Path("shrinks.bin"), bytes);
  InstallSystem(&ThePosixSystem());
  // The new end lies inside a later block than the first, and on no page boundary.
  constexpr size_t kNewEnd = (size_t{1} << 20) + 1234;
  FileHandle file = OpenFile(Path("shrinks.bin"));
  CollectingSink sink;
  sink.on_first_piece = [&] { std::filesystem::resize_file(Path("shrinks.bin"), kNewEnd); };
  // Asks for the original 4 MiB although the file is cut to 1,048,576 + 1,234 = 1,049,810 bytes
  // during the first piece. The bytes that remain must still reach the sink before error 100 ends
  // the scan.
  EXPECT_EQ(ExitCodeOf([&] { FileScan(file, int64_t{4} << 20, sink); }), 100);
  EXPECT_TRUE(sink.seen == std::vector<uint8_t>(bytes.begin(), bytes.begin() + kNewEnd))
      << "every byte up to the new end, and none after it (" << sink.seen.size() << " bytes)";
  FileClose(file);
}

// The POSIX system, but a read that reaches `fail_from` fails with `error` (a disk that gives up).
class FailingFromSystem final : public HostSystem {
 public:
  FailingFromSystem(int64_t fail_from, int error) : fail_from_(fail_from), error_(error) {}
  int64_t OpenFile(std::string_view name, int* error) override { return posix_.OpenFile(name, error); }
  int64_t FileSize(int64_t handle, int* error) override { return posix_.FileSize(handle, error); }
  int64_t ReadFileAt(int64_t handle, int64_t position, void* destination, size_t count, int* error) override {
    // Compares the end of the read, so one that stops exactly at fail_from_ still passes, while
    // one that crosses it fails whole, with no partial count.
    if (position + static_cast<int64_t>(count) > fail_from_) {
      *error = error_;
      return -1;
    }
    return posix_.ReadFileAt(handle, position, destination, count, error);
  }
  int CloseFile(int64_t handle) override { return posix_.CloseFile(handle); }
  uint32_t CodeOffset(const void* address) override { return posix_.CodeOffset(address); }

 private:
  // The one shared POSIX system, so handles opened through this wrapper are ordinary handles of
  // that system.
  PosixSystem& posix_ = ThePosixSystem();
  int64_t fail_from_;
  int error_;
};

TEST_F(FilesTest, AReadThatFailsMidFileEndsTheScanWithItsErrorAfterTheBlocksBeforeIt) {
  constexpr size_t kBlock = kFileScanBlockBytes;
  const std::vector<uint8_t> bytes = PatternBytes(8 * kBlock, 11);
  WriteBytes(Path("failing.bin"), bytes);
  struct Case {
    int64_t fail_from;
    int error;
    size_t handed_over;  // the whole blocks before the failing read
  };
  // A failing read hands over nothing of its block. With the fault at 3 blocks + 17, the reads
  // ending at 1, 2 and 3 blocks pass and the fourth fails, leaving 3 blocks. With it on the last
  // byte, the eighth read fails and 7 blocks remain.
  const Case cases[] = {
      {0, kErrorDeviceReadFault, 0},                                  // the first read
      {int64_t{3} * kBlock + 17, kErrorDeviceReadFault, 3 * kBlock},  // inside a later block
      {int64_t{8} * kBlock - 1, kErrorAccessDenied, 7 * kBlock},      // the last byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail_from);
    FailingFromSystem system(c.fail_from, c.error);
    InstallSystem(&system);
    FileHandle file = OpenFile(Path("failing.bin"));
    CollectingSink sink;
    EXPECT_EQ(ExitCodeOf([&] { FileScan(file, static_cast<int64_t>(bytes.size()), sink); }), c.error);
    EXPECT_TRUE(sink.seen == std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.handed_over))
        << sink.seen.size() << " bytes handed over";
    // Closed while the system that opened it is still installed; the memory system then takes over
    // before the local one goes out of scope at the end of this pass.
    FileClose(file);
    InstallSystem(&TheMemoryFilesSystem());
  }
}

TEST_F(FilesTest, FilesLeftOpenByAFailedRunAreClosedAtItsEnd) {
  // Static because the body below captures nothing and could not reach a local variable.
  static std::string name;
  name = Path("ten.bin");
  testing::internal::CaptureStdout();
  const int code = RunHeadlessBody([] {
    FileHandle file = OpenFile(name);
    uint8_t buffer[20];
    // Asking for 20 of 10 bytes ends the run here, with the file still open and no FileClose
    // reached.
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
  // Several host errors share one DOS number: no permission, a folder and a forbidden operation
  // all become 5.
  const Case cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EISDIR, 5}, {EPERM, 5}, {EMFILE, 4}, {EIO, 161},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorFromErrno(c.host), c.dos) << "errno " << c.host;
  // Only the lower bound is checked, so the exact number for an unlisted error may change.
  EXPECT_GE(DosErrorFromErrno(EOVERFLOW), 150);  // anything else is a device error
}

}  // namespace
