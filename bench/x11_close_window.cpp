// SPDX-License-Identifier: GPL-3.0-or-later
// Closes a window as a window manager's close button does (WM_DELETE_WINDOW) and times how long its
// process takes to end after that: the milliseconds on standard output, from the message sent to the
// process gone.
//   x11_close_window NAME PID    (DISPLAY names the X server; NAME is the window's title)
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/x11_windows.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: x11_close_window NAME PID\n");
    return 2;
  }
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, std::atoi(argv[2]), 0));
  Display* display = XOpenDisplay(nullptr);
  if (pidfd < 0 || display == nullptr) {
    std::fprintf(stderr, "x11_close_window: no such process or no display\n");
    return 1;
  }
  const Window window = AwaitTopLevel(display, argv[1]);
  if (window == 0) {
    std::fprintf(stderr, "x11_close_window: no window named %s\n", argv[1]);
    return 1;
  }
  SendCloseRequest(display, window);
  const auto sent = std::chrono::steady_clock::now();
  pollfd fd{pidfd, POLLIN, 0};
  if (poll(&fd, 1, 60'000) != 1) {
    std::fprintf(stderr, "x11_close_window: the process did not end within 60 s\n");
    return 1;
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - sent;
  std::printf("%.1f\n", took.count());
  XCloseDisplay(display);
  return 0;
}
