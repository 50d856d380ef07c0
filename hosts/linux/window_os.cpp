// The window's clock, waits, terminal and quit signals on Linux.
#include "hosts/sdl/window_os.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

namespace {

void (*quit_cleanup)() = nullptr;

void QuitOnSignal(int) {
  if (quit_cleanup != nullptr) quit_cleanup();
  _exit(255);
}

int64_t ClockNs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

int64_t MonotonicNs() { return ClockNs(CLOCK_MONOTONIC); }

void SleepUntilNs(int64_t deadline_ns) {
  const timespec ts{static_cast<time_t>(deadline_ns / 1'000'000'000),
                    static_cast<long>(deadline_ns % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

int64_t RealtimeNs() { return ClockNs(CLOCK_REALTIME); }

// Wake-ups from the retrace waits land within microseconds of their deadline.
void PrepareTimingThread() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

// No shader cache files from the OpenGL library (the window writes nothing), unless the user asks.
void PrepareDisplayEnvironment() { setenv("MESA_SHADER_CACHE_DISABLE", "true", 0); }

void WriteTerminal(const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t written = write(STDOUT_FILENO, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    count -= static_cast<size_t>(written);
  }
}

void InstallQuitHandlers(void (*before_exit)()) {
  quit_cleanup = before_exit;
  std::signal(SIGINT, QuitOnSignal);
  std::signal(SIGTERM, QuitOnSignal);
}

void EndProcessAtOnce(int code) { _exit(code); }
