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
#include <thread>

namespace {

Window FindTopLevel(Display* display, const char* name) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* window_name = nullptr;
    if (XFetchName(display, children[i], &window_name) != 0 && window_name != nullptr) {
      if (std::strcmp(window_name, name) == 0) found = children[i];
      XFree(window_name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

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
  Window window = 0;
  for (int tries = 0; tries < 200 && (window = FindTopLevel(display, argv[1])) == 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (window == 0) {
    std::fprintf(stderr, "x11_close_window: no window named %s\n", argv[1]);
    return 1;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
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
