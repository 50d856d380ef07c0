// SPDX-License-Identifier: GPL-3.0-or-later
// The window's clock, waits, terminal and quit events on Windows, and the program's own path.
//
// Waits: winpthreads' clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME) fails at once and sleep_until on
// steady_clock returns up to a millisecond early, so a wait here sets a timer for what is left to the
// deadline and checks the clock again after it fired, until the clock has reached the deadline. The
// default timer tick is 15.6 ms: the timer is a high-resolution one where Windows has those (10 1803
// and later), else a normal one with the timer period set to 1 ms for the program's lifetime.
#include "hosts/os/os_services.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>  // with mmsystem.h: timeBeginPeriod

#include <cstdio>
#include <vector>

#include "hosts/windows/windows_services.h"
#include "hosts/windows/windows_system.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// Asked for on first use: the clock is read by other files' static objects (the window's stats take
// the process's start time), which may be made before this file's.
int64_t CounterFrequency() {
  static const int64_t frequency = [] {
    LARGE_INTEGER value{};
    QueryPerformanceFrequency(&value);
    return value.QuadPart > 0 ? value.QuadPart : 1;
  }();
  return frequency;
}

// One timer per waiting thread; created on the thread's first wait.
struct WaitTimer {
  HANDLE handle = nullptr;
  bool high_resolution = false;

  WaitTimer() {
    handle =
        CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    high_resolution = handle != nullptr;
    if (handle == nullptr) {
      handle = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
      static const bool period_set = timeBeginPeriod(1) == TIMERR_NOERROR;
      (void)period_set;
    }
  }
  ~WaitTimer() {
    if (handle != nullptr) CloseHandle(handle);
  }
  WaitTimer(const WaitTimer&) = delete;
  WaitTimer& operator=(const WaitTimer&) = delete;
};

WaitTimer& ThreadTimer() {
  thread_local WaitTimer timer;
  return timer;
}

HANDLE standard_output = INVALID_HANDLE_VALUE;
void (*quit_cleanup)() = nullptr;

BOOL WINAPI QuitAtOnce(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (quit_cleanup != nullptr) quit_cleanup();
      QuitProcess(255);
    default: return FALSE;
  }
}

bool Usable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Points the C runtime's descriptor (1 or 2) and the standard handle at handle, in binary mode.
void BindStream(FILE* stream, DWORD which, HANDLE handle) {
  SetStdHandle(which, handle);
  const int descriptor = which == STD_OUTPUT_HANDLE ? 1 : 2;
  if (_get_osfhandle(descriptor) != reinterpret_cast<intptr_t>(handle)) {
    HANDLE copy = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS)) {
      const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_WRONLY | _O_BINARY);
      if (opened >= 0) {
        _dup2(opened, descriptor);
        if (opened != descriptor) _close(opened);
      } else {
        CloseHandle(copy);
      }
    }
  }
  std::fflush(stream);
  _setmode(descriptor, _O_BINARY);
}

}  // namespace

int64_t MonotonicNs() {
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  const int64_t ticks = counter.QuadPart;
  const int64_t frequency = CounterFrequency();
  return ticks / frequency * 1'000'000'000 + ticks % frequency * 1'000'000'000 / frequency;
}

void SleepUntilMonotonicNs(int64_t deadline_ns) {
  WaitTimer& timer = ThreadTimer();
  for (;;) {
    const int64_t left_ns = deadline_ns - MonotonicNs();
    if (left_ns <= 0) return;
    if (timer.handle == nullptr) {
      Sleep(static_cast<DWORD>(left_ns / 1'000'000 + 1));
      continue;
    }
    // A negative due time is relative, in 100 ns units; round up so the timer never fires short.
    LARGE_INTEGER due{};
    due.QuadPart = -((left_ns + 99) / 100);
    if (!SetWaitableTimer(timer.handle, &due, 0, nullptr, nullptr, FALSE)) {
      Sleep(static_cast<DWORD>(left_ns / 1'000'000 + 1));
      continue;
    }
    WaitForSingleObject(timer.handle, INFINITE);
  }
}

int64_t RealtimeNs() {
  // 100 ns units since 1601; 1970 is 11,644,473,600 s later.
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  const int64_t units = (int64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
  return (units - 116'444'736'000'000'000) * 100;
}

void PrepareTimingThread() { ThreadTimer(); }

void SetEnvironmentDefault(const char* name, const char* value) {
  if (GetEnvironmentVariableA(name, nullptr, 0) == 0) SetEnvironmentVariableA(name, value);
}

bool HighResolutionWaits() { return ThreadTimer().high_resolution; }

std::string OwnProgramPath(const char* /*argv0*/) {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) return Utf8FromWide(std::wstring_view(path.data(), length));
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

void PrepareStandardStreams() { AttachStandardStreams(); }

void AttachStandardStreams() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
  if (!Usable(output) || !Usable(errors)) {
    // Started from a console without redirection: write to that console. From Explorer there is no
    // parent console and none is opened.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
      const HANDLE console =
          CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
      if (console != INVALID_HANDLE_VALUE) {
        if (!Usable(output)) output = console;
        if (!Usable(errors)) errors = console;
      }
    }
  }
  if (Usable(output)) BindStream(stdout, STD_OUTPUT_HANDLE, output);
  if (Usable(errors)) BindStream(stderr, STD_ERROR_HANDLE, errors);
  standard_output = Usable(output) ? output : INVALID_HANDLE_VALUE;
}

void WriteTerminal(std::string_view text) {
  const char* bytes = text.data();
  size_t count = text.size();
  HANDLE output = standard_output != INVALID_HANDLE_VALUE ? standard_output : GetStdHandle(STD_OUTPUT_HANDLE);
  if (!Usable(output)) return;
  while (count > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(count < (1u << 30) ? count : (1u << 30));
    if (!WriteFile(output, bytes, chunk, &written, nullptr) || written == 0) return;
    bytes += written;
    count -= written;
  }
}

void InstallQuitHandlers(void (*before_exit)()) {
  quit_cleanup = before_exit;
  SetConsoleCtrlHandler(QuitAtOnce, TRUE);
}

void QuitProcess(int code) {
  // Like _exit on Linux: no destructors, no waiting for the other threads.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  ExitProcess(static_cast<UINT>(code));
}

// A GUI program's standard error is a console or a file its starter chose; nothing is held back here.
void HoldStandardError() {}
void ReleaseStandardError(bool /*pass_on*/) {}
