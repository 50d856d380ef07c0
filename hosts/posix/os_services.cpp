// SPDX-License-Identifier: GPL-3.0-or-later
// What a host needs of the operating system, on Linux.
#include "hosts/os/os_services.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "hosts/posix/unique_fd.h"

namespace {

void (*quit_handler)() = nullptr;

// While standard error is held: the real one, and the memory file that takes its text meanwhile.
int held_stderr = -1;
int held_text = -1;

int64_t NowOnClock(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

void OnQuitSignal(int) {
  if (quit_handler != nullptr) quit_handler();
  _exit(255);
}

// Writes all of text to fd; false when the descriptor took no more (its reader went away, say).
bool WriteAll(int fd, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int64_t MonotonicNs() { return NowOnClock(CLOCK_MONOTONIC); }

void SleepUntilMonotonicNs(int64_t deadline_ns) {
  const timespec ts{static_cast<time_t>(deadline_ns / 1'000'000'000),
                    static_cast<long>(deadline_ns % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

int64_t RealtimeNs() { return NowOnClock(CLOCK_REALTIME); }

void PrepareTimingThread() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

void SetEnvironmentDefault(const char* name, const char* value) { setenv(name, value, 0); }

void WriteTerminal(std::string_view text) {
  // A copy: once its reader has gone (a closed pipe), it is no longer written, and the run goes on.
  static std::atomic<bool> reader_gone{false};
  if (reader_gone.load(std::memory_order_relaxed)) return;
  if (!WriteAll(STDOUT_FILENO, text) && errno == EPIPE) reader_gone.store(true, std::memory_order_relaxed);
}

void InstallQuitHandlers(void (*quit)()) {
  quit_handler = quit;
  // Writes to a closed pipe or a lost display connection fail with EPIPE instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGINT, OnQuitSignal);
  std::signal(SIGTERM, OnQuitSignal);
}

void QuitProcess(int code) { _exit(code); }

void PrepareStandardStreams() {
  // Closed at the start, they are opened on /dev/null before anything else opens a file or a display
  // connection that would otherwise take their numbers (and get the console's text written into it).
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    UniqueFd opened(open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY));
    if (opened.IsOpen() && opened.Get() != fd) dup2(opened.Get(), fd);
    if (opened.Get() == fd) opened.Release();
  }
}

void HoldStandardError() {
  if (held_stderr >= 0) return;
  const int text = memfd_create("held standard error", MFD_CLOEXEC);
  if (text < 0) return;
  std::fflush(stderr);
  held_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (held_stderr < 0 || dup2(text, STDERR_FILENO) < 0) {
    if (held_stderr >= 0) close(held_stderr);
    held_stderr = -1;
    close(text);
    return;
  }
  held_text = text;
}

void ReleaseStandardError(bool pass_on) {
  if (held_stderr < 0) return;
  std::fflush(stderr);
  dup2(held_stderr, STDERR_FILENO);
  close(held_stderr);
  held_stderr = -1;
  if (pass_on) {
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t n = pread(held_text, buffer, sizeof buffer, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || !WriteAll(STDERR_FILENO, std::string_view(buffer, static_cast<size_t>(n)))) break;
      at += n;
    }
  }
  close(held_text);
  held_text = -1;
}

std::string OwnProgramPath(const char* argv0) {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length > 0) return std::string(path, static_cast<size_t>(length));
  return argv0 != nullptr ? argv0 : "";
}
