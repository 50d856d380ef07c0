// The desktop window's operating-system services on Linux.
#include "hosts/sdl/desktop_os.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

namespace {

void (*quit_handler)() = nullptr;

// _exit skips atexit handlers and static destructors, which are not safe to run inside a signal
// handler.
void OnQuitSignal(int) {
  if (quit_handler != nullptr) quit_handler();
  _exit(255);
}

}  // namespace

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

void SleepUntilMonotonicNs(int64_t deadline_ns) {
  const timespec ts{static_cast<time_t>(deadline_ns / 1'000'000'000),
                    static_cast<long>(deadline_ns % 1'000'000'000)};
  // The deadline is absolute, so a sleep cut short by a signal restarts with the same ts and does
  // not drift. clock_nanosleep returns its error instead of setting errno.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

int64_t RealtimeNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

void PrepareTimingThread() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

void SetEnvironmentDefault(const char* name, const char* value) { setenv(name, value, 0); }

void WriteTerminal(std::string_view text) {
  size_t done = 0;
  // write may take only part of the text, so the loop goes on from done; any failure but EINTR
  // drops the rest.
  while (done < text.size()) {
    const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void InstallQuitHandlers(void (*quit)()) {
  // Stored before the signals are connected, so that one arriving at once finds it.
  quit_handler = quit;
  std::signal(SIGINT, OnQuitSignal);
  std::signal(SIGTERM, OnQuitSignal);
}

void QuitProcess(int code) { _exit(code); }
