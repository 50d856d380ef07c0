// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows host's own pieces, run under wine: file access with DOS error numbers, the clock and its
// waits, the program's own path and code offsets, and what a GUI program writes to standard output.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "check.h"
#include "hosts/os/os_services.h"
#include "hosts/windows/windows_services.h"
#include "hosts/windows/windows_system.h"
#include "platform/process.h"

namespace {

// A fresh folder under the temporary folder, removed with what is in it at the end of the case.
class ScratchFolder {
 public:
  // The process id keeps runs at the same time apart, and the counter keeps the folders of one run
  // apart. GetTempPathW ends its path with a backslash, so the name is simply appended.
  ScratchFolder() {
    wchar_t base[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, base);
    path_ = std::wstring(base) + L"intro-windows-tests-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(next_++);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  // RemoveDirectoryW removes only an empty folder, so each file made in it has to be in files_,
  // and a case must close its handles before the folder goes out of scope.
  ~ScratchFolder() {
    for (const std::wstring& file : files_) DeleteFileW(file.c_str());
    RemoveDirectoryW(path_.c_str());
  }
  // A copy would delete the same files and folder a second time, perhaps while the other object
  // still uses them.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::wstring Path(const std::wstring& name) const { return path_ + L"\\" + name; }
  std::string Utf8Path(const std::wstring& name) const { return Utf8FromWide(Path(name)); }
  std::string Utf8() const { return Utf8FromWide(path_); }

  // Creates or replaces the file with exactly these bytes. The handle shares nothing, so it is
  // closed before returning, or the case could not open the file.
  std::wstring Write(const std::wstring& name, const std::string& bytes) {
    const std::wstring path = Path(name);
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    files_.push_back(path);
    return path;
  }
  // Puts a file the case creates by itself on the list for the destructor; nothing is deleted at
  // this point.
  void Forget(const std::wstring& path) { files_.push_back(path); }

 private:
  static inline int next_ = 0;
  std::wstring path_;
  std::vector<std::wstring> files_;
};

// Gives 0 when the file opens, otherwise the DOS error number. An opened file is closed at once,
// so the check leaves nothing held that could disturb a later open or the folder's removal.
int OpenError(const std::string& name) {
  int error = 0;
  const int64_t handle = TheWindowsSystem().OpenFile(name, &error);
  if (handle >= 0) TheWindowsSystem().CloseFile(handle);
  return handle >= 0 ? 0 : error;
}

// The string is cut to the bytes really read. It is empty both at the end of the file and on
// failure, so callers look at got to tell 0 from a negative result.
std::string ReadAt(int64_t handle, int64_t position, size_t count, int64_t* got) {
  std::string bytes(count, '\0');
  int error = 0;
  *got = TheWindowsSystem().ReadFileAt(handle, position, bytes.data(), count, &error);
  bytes.resize(*got > 0 ? static_cast<size_t>(*got) : 0);
  return bytes;
}

// Runs the stream probe (a GUI program beside this one) with its standard output on a pipe, as a shell
// that redirects it would; gives its exit code and what it wrote.
int RunProbe(const std::wstring& mode, std::string* output, DWORD creation_flags = 0) {
  std::wstring probe = WideFromUtf8(OwnProgramPath(nullptr));
  // Keeps everything up to and including the last slash of either kind and puts the probe's name
  // after it. Without a slash, npos + 1 wraps to 0 and the bare name is left.
  probe = probe.substr(0, probe.find_last_of(L"\\/") + 1) + L"windows_stream_probe.exe";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return -1;
  // Both ends were created inheritable; the child needs only the write end, so the read end stays
  // with this process.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  // The quotes keep a path with spaces in one piece; wWinMain then receives only the mode.
  // CreateProcessW may write into its command line, so this has to be a modifiable string.
  std::wstring command = L"\"" + probe + L"\" " + mode;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(probe.c_str(), command.data(), nullptr, nullptr, TRUE, creation_flags,
                                      nullptr, nullptr, &startup, &process);
  // The pipe reports its end only when the last write handle is closed. With this copy left open,
  // the read loop below would wait forever after the probe had exited.
  CloseHandle(write_end);
  if (!started) {
    CloseHandle(read_end);
    return -1;
  }
  output->clear();
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) output->append(buffer, got);
  CloseHandle(read_end);
  // The output has ended by now, so this normally waits only for the process to finish. If it were
  // still running after 20 seconds, the code read next would be STILL_ACTIVE, 259, which matches
  // no expected result.
  WaitForSingleObject(process.hProcess, 20000);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return static_cast<int>(code);
}

}  // namespace

// Several Win32 errors share one DOS number: a bad or overlong name gives 3 like a missing path,
// and sharing and lock violations give 5 like a denied access.
TEST(WindowsErrors, Win32ErrorsBecomeTheDosNumbersTheIntroReports) {
  const struct {
    DWORD win32;
    int dos;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, 2}, {ERROR_PATH_NOT_FOUND, 3},       {ERROR_INVALID_NAME, 3},
      {ERROR_BAD_PATHNAME, 3},   {ERROR_FILENAME_EXCED_RANGE, 3}, {ERROR_TOO_MANY_OPEN_FILES, 4},
      {ERROR_ACCESS_DENIED, 5},  {ERROR_SHARING_VIOLATION, 5},    {ERROR_LOCK_VIOLATION, 5},
      {ERROR_INVALID_HANDLE, 6}, {ERROR_INVALID_DRIVE, 15},       {ERROR_NOT_READY, 152},
      {ERROR_CRC, 154},          {ERROR_READ_FAULT, 161},         {ERROR_GEN_FAILURE, 162},
  };
  // A failing row does not stop the others. Its message shows the two DOS numbers but not which
  // Win32 error was tried.
  for (const auto& c : cases) CHECK_EQ(DosErrorFromWin32(c.win32), c.dos);
}

TEST(WindowsFiles, MissingFilesAndFoldersGiveFileAndPathNotFound) {
  ScratchFolder folder;
  CHECK_EQ(OpenError(folder.Utf8Path(L"absent.dat")), kErrorFileNotFound);
  // Here the folder is missing too, which has to be told apart from a missing file in a folder
  // that exists.
  CHECK_EQ(OpenError(folder.Utf8Path(L"no-such-folder\\absent.dat")), kErrorPathNotFound);
  CHECK_EQ(OpenError(""), kErrorFileNotFound);
  // The explicit length 14 keeps the zero byte and the x after the 12 characters of the name. Cut
  // at the zero, the name would be looked up as QUORVANT.NFO.
  CHECK_EQ(OpenError(std::string("QUORVANT.NFO\0x", 14)), kErrorFileNotFound);
  CHECK_EQ(OpenError("\xff\xfe.dat"), kErrorFileNotFound);  // not UTF-8
}

TEST(WindowsFiles, OnlyRegularFilesOpenFoldersAndDevicesAreAccessDenied) {
  ScratchFolder folder;
  CHECK_EQ(OpenError(folder.Utf8()), kErrorAccessDenied);
  CHECK_EQ(OpenError("NUL"), kErrorAccessDenied);
  // An ordinary file in the same folder opens, so the refusals above come from the kind of thing
  // named and not from the place.
  folder.Write(L"plain.dat", "plain");
  CHECK_EQ(OpenError(folder.Utf8Path(L"plain.dat")), 0);
}

TEST(WindowsFiles, AFileHeldWithoutSharingIsAccessDenied) {
  ScratchFolder folder;
  const std::wstring path = folder.Write(L"held.dat", "held");
  // Share mode 0 makes Windows refuse other opens for reading or writing until this handle is
  // closed.
  const HANDLE held = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  CHECK(held != INVALID_HANDLE_VALUE);
  CHECK_EQ(OpenError(folder.Utf8Path(L"held.dat")), kErrorAccessDenied);
  CloseHandle(held);
  // The same name opens once the holder is gone, which ties the refusal to the sharing.
  CHECK_EQ(OpenError(folder.Utf8Path(L"held.dat")), 0);
}

TEST(WindowsFiles, ReadsStartAtTheirPositionAndStopAtTheEnd) {
  ScratchFolder folder;
  folder.Write(L"ten.dat", "0123456789");
  int error = 0;
  const int64_t handle = TheWindowsSystem().OpenFile(folder.Utf8Path(L"ten.dat"), &error);
  CHECK(handle >= 0);
  CHECK_EQ(TheWindowsSystem().FileSize(handle, &error), int64_t{10});
  // In ten bytes, 10 asked for at position 7 give the 3 that are left. Reads at the end, beyond it
  // and at -1 must all give 0 bytes, not a failure.
  const struct {
    int64_t position;
    size_t count;
    std::string bytes;
  } cases[] = {
      {0, 10, "0123456789"}, {3, 4, "3456"}, {7, 10, "789"}, {10, 5, ""}, {1000, 5, ""}, {-1, 5, ""},
  };
  for (const auto& c : cases) {
    int64_t got = 0;
    CHECK_EQ(ReadAt(handle, c.position, c.count, &got), c.bytes);
    CHECK_EQ(got, static_cast<int64_t>(c.bytes.size()));
  }
  // Positioned reads leave no file position behind: the same read again gives the same bytes.
  int64_t got = 0;
  CHECK_EQ(ReadAt(handle, 3, 4, &got), std::string("3456"));
  CHECK_EQ(TheWindowsSystem().CloseFile(handle), 0);
}

TEST(WindowsFiles, PositionsBeyondFourGibibytesReadTheBytesThere) {
  ScratchFolder folder;
  const std::wstring path = folder.Path(L"large.dat");
  // Listed before the file exists, so it is removed whatever the checks below find.
  folder.Forget(path);
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD ignored = 0;
  DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored,
                  nullptr);  // NTFS: no 5 GiB written
  // 5 GiB + 3 is 5368709123, which does not fit in 32 bits; an offset cut to its low half would
  // point to 1 GiB + 3.
  const int64_t beyond = (int64_t{5} << 30) + 3;
  LARGE_INTEGER at{};
  at.QuadPart = beyond;
  // Moving past the end is allowed; the write then extends the file, and the gap before it reads
  // as zeros.
  SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
  DWORD written = 0;
  WriteFile(file, "XYZ", 3, &written, nullptr);
  CloseHandle(file);

  int error = 0;
  const int64_t handle = TheWindowsSystem().OpenFile(Utf8FromWide(path), &error);
  CHECK(handle >= 0);
  CHECK_EQ(TheWindowsSystem().FileSize(handle, &error), beyond + 3);
  int64_t got = 0;
  // Starts at the Y with two bytes left, so 10 asked for give 2.
  CHECK_EQ(ReadAt(handle, beyond + 1, 10, &got), std::string("YZ"));
  // Crosses from the gap into the written bytes: two zeros, then the X.
  CHECK_EQ(ReadAt(handle, beyond - 2, 3, &got), std::string("\0\0X", 3));
  // The same offset taken modulo 4 GiB holds zeros, not the bytes.
  CHECK_EQ(ReadAt(handle, beyond - (int64_t{4} << 30), 1, &got), std::string("\0", 1));
  TheWindowsSystem().CloseFile(handle);
}

TEST(WindowsFiles, AClosedHandleIsAnInvalidHandle) {
  ScratchFolder folder;
  folder.Write(L"once.dat", "x");
  int error = 0;
  const int64_t handle = TheWindowsSystem().OpenFile(folder.Utf8Path(L"once.dat"), &error);
  CHECK_EQ(TheWindowsSystem().CloseFile(handle), 0);
  // Nothing may be opened between the two closes, since Windows can give a freed handle value to
  // the next file. CloseFile returns its error number directly, while ReadFileAt returns -1 and
  // sets error.
  CHECK_EQ(TheWindowsSystem().CloseFile(handle), kErrorInvalidHandle);
  char byte = 0;
  CHECK_EQ(TheWindowsSystem().ReadFileAt(handle, 0, &byte, 1, &error), int64_t{-1});
  CHECK_EQ(error, kErrorInvalidHandle);
}

TEST(WindowsFiles, NamesOutsideAsciiAreOpenedThroughUtf16) {
  ScratchFolder folder;
  folder.Write(L"gr\u00fc\u00dfe-\u03a9.dat", "hello");
  int error = 0;
  // The same name as above, now in UTF-8: C3 BC, C3 9F and CE A9 are the three letters outside
  // ASCII. The literal is split before the e because e is a hex digit and would otherwise be taken
  // into the \x9f escape.
  const int64_t handle = TheWindowsSystem().OpenFile(folder.Utf8() +
                                                         "\\gr\xc3\xbc\xc3\x9f"
                                                         "e-\xce\xa9.dat",
                                                     &error);
  CHECK(handle >= 0);
  CHECK_EQ(TheWindowsSystem().FileSize(handle, &error), int64_t{5});
  if (handle >= 0) TheWindowsSystem().CloseFile(handle);
}

// The folder bare names are looked up in, in UTF-8, as the intro names it to whoever started it, and a
// name joined to the program's folder with a slash opens as a path of Windows.
TEST(WindowsFiles, TheCurrentFolderIsNamedInUtf8AndAFolderJoinedWithASlashOpens) {
  ScratchFolder folder;
  folder.Write(L"QUORVANT.NFO", "nfo");
  wchar_t before[MAX_PATH + 1] = {};
  GetCurrentDirectoryW(MAX_PATH + 1, before);
  CHECK(SetCurrentDirectoryW(folder.Path(L"").c_str()));
  const std::string current = TheWindowsSystem().CurrentFolder();
  // The current folder belongs to the whole process, and Windows does not remove a folder that is
  // some process's current one, so it is put back before the scratch folder is cleaned up.
  SetCurrentDirectoryW(before);
  std::string expected = folder.Utf8();
  // Only the beginning is compared, which leaves room for a separator at the end.
  CHECK_EQ(current.substr(0, expected.size()), expected);
  int error = 0;
  const int64_t handle = TheWindowsSystem().OpenFile(folder.Utf8() + "/QUORVANT.NFO", &error);
  CHECK(handle >= 0);
  if (handle >= 0) TheWindowsSystem().CloseFile(handle);
}

TEST(WindowsProgram, TheOwnPathNamesThisProgramAndOpensAsARegularFile) {
  const std::string path = OwnProgramPath(nullptr);
  // The length is tested first so that the drive colon and backslash can be indexed.
  CHECK(path.size() > 3 && path[1] == ':' && path[2] == '\\');
  const std::string tail = "windows_host_tests.exe";
  // Compares the end of the path without regard to case, as Windows file names do; the length test
  // keeps the pointer inside the string.
  CHECK(path.size() > tail.size() && _stricmp(path.c_str() + path.size() - tail.size(), tail.c_str()) == 0);
  int error = 0;
  const int64_t handle = TheWindowsSystem().OpenFile(path, &error);
  CHECK(handle >= 0);
  char header[2] = {};
  CHECK_EQ(TheWindowsSystem().ReadFileAt(handle, 0, header, 2, &error), int64_t{2});
  // A Windows executable begins with the letters MZ, so the path leads to a real program file and
  // not merely to something that opens.
  CHECK(header[0] == 'M' && header[1] == 'Z');
  if (handle >= 0) TheWindowsSystem().CloseFile(handle);
}

TEST(WindowsProgram, CodeOffsetsCountFromTheImageBaseAndLieInTheImage) {
  // The module handle of the running program is the address its image is loaded at.
  const auto base = reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr));
  // The DOS header at the image base holds in e_lfanew the distance to the NT headers, which give
  // the size of the image.
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const void* code = reinterpret_cast<const void*>(&DosErrorFromWin32);
  const uint32_t offset = TheWindowsSystem().CodeOffset(code);
  // The load address may differ between runs, but the distance from it to the function does not.
  CHECK_EQ(offset, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(code) - base));
  CHECK(offset > 0 && offset < headers->OptionalHeader.SizeOfImage);
}

TEST(WindowsClock, WaitsNeverEndBeforeTheirDeadlineAndTheClockNeverRunsBack) {
  PrepareTimingThread();
  int64_t previous = MonotonicNs();
  int early = 0, backwards = 0;
  int64_t worst_late_ns = 0;
  // The eight distances, 0 to 1.75 ms in steps of 0.25 ms, are each tried five times; a distance
  // of 0 is a deadline already reached when the wait begins.
  for (int i = 0; i < 40; ++i) {
    const int64_t deadline = MonotonicNs() + (i % 8) * 250'000;  // 0 to 1.75 ms ahead
    SleepUntilMonotonicNs(deadline);
    const int64_t now = MonotonicNs();
    if (now < deadline) ++early;
    if (now < previous) ++backwards;
    // Lateness is only printed, not checked, because a busy machine may wake a thread late at any
    // time; waking early is what fails the case.
    worst_late_ns = std::max(worst_late_ns, now - deadline);
    previous = now;
  }
  SleepUntilMonotonicNs(MonotonicNs() - 1'000'000);  // a deadline that has passed returns at once
  CHECK_EQ(early, 0);
  CHECK_EQ(backwards, 0);
  std::printf("  waits: %s timer, latest wake-up %.3f ms after its deadline\n",
              HighResolutionWaits() ? "high-resolution" : "1 ms period",
              static_cast<double>(worst_late_ns) / 1e6);
}

TEST(WindowsClock, WallClockTimeIsSinceNineteenSeventy) {
  // 2020-01-01 and 2100-01-01 in ns since 1970.
  const int64_t now = RealtimeNs();
  // The wide bounds need only a roughly correct system clock, yet catch a wrong unit: the present
  // time in seconds or in 100 ns steps would fall far below the lower one.
  CHECK(now > int64_t{1'577'836'800} * 1'000'000'000);
  CHECK(now < int64_t{4'102'444'800} * 1'000'000'000);
}

TEST(WindowsOutput, AGuiProgramWritesLineFeedsToRedirectedOutputAsTheyAre) {
  std::string output;
  CHECK_EQ(RunProbe(L"write", &output), 0);
  // Text mode would turn each line feed into CR LF and the CR LF of the fwrite line into CR CR LF.
  // The order holds because the probe flushes stdout before it calls WriteTerminal.
  CHECK_EQ(output, std::string("printf line\nfwrite line\r\nwrite terminal\n"));
}

TEST(WindowsOutput, CtrlCEndsTheProgramAtOnceWithExitCode255) {
  std::string output;
  // The probe sends Ctrl+C to every process on its console, so it gets one of its own; on a shared
  // console the event would reach this test program too.
  const int code = RunProbe(L"quit", &output, CREATE_NEW_CONSOLE);
  // 3 and 5 are the probe's codes for having no console and for an event that could not be sent.
  // Both say something about the machine, not about the handler, so the case ends without a
  // failure.
  if (code == 3 || code == 5) {
    std::printf("  %s (skipped)\n", code == 3 ? "no console to send Ctrl+C in" : "Ctrl+C cannot be sent");
    return;
  }
  // A 4 here would mean that the probe slept its full 10 seconds without being ended.
  CHECK_EQ(code, 255);
  // The second line comes from the callback given to InstallQuitHandlers, so this also shows that
  // it ran once, before the process ended.
  CHECK_EQ(output, std::string("waiting\nbefore exit\n"));
}
