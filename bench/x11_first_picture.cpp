// SPDX-License-Identifier: GPL-3.0-or-later
// How long after its exec a program puts its first non-black pixel on the X screen: starts the command
// given (in the current folder, on $DISPLAY), follows what is drawn on the screen through the DAMAGE
// extension (so that it asks the server for nothing while nothing is drawn), reads the screen back
// through MIT-SHM after each drawing and prints the milliseconds from just before the exec to the first
// drawing that holds a pixel that is not black. The X server must start with a black root (Xvfb -br). The
// program is then sent SIGTERM.
//
//   x11_first_picture COMMAND [ARGS...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace {

int64_t Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: x11_first_picture COMMAND [ARGS...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_first_picture: no X display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
    std::fprintf(stderr, "x11_first_picture: no DAMAGE extension\n");
    return 1;
  }
  // The whole screen read back through shared memory after each drawing (no pixels through the socket).
  const int w = DisplayWidth(display, screen), h = DisplayHeight(display, screen);
  XShmSegmentInfo shm{};
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen),
                                  static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, nullptr,
                                  &shm, static_cast<unsigned>(w), static_cast<unsigned>(h));
  if (image == nullptr || image->bits_per_pixel != 32) {
    std::fprintf(stderr, "x11_first_picture: the screen must have 32-bit pixels and MIT-SHM\n");
    return 1;
  }
  shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * h, IPC_CREAT | 0600);
  shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
  shm.readOnly = False;
  XShmAttach(display, &shm);
  XSync(display, False);
  shmctl(shm.shmid, IPC_RMID, nullptr);
  const Window root = RootWindow(display, screen);
  const Damage damage = XDamageCreate(display, root, XDamageReportRawRectangles);
  XSync(display, False);

  const int64_t start = Now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int64_t found = -1;
  while (found < 0 && Now() - start < 10'000'000'000) {
    if (XPending(display) == 0) {
      pollfd fd = {ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, 100);
      continue;
    }
    // Everything drawn so far, then one look at the screen.
    bool drawn = false;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      drawn |= event.type == damage_event + XDamageNotify;
    }
    if (!drawn) continue;
    XShmGetImage(display, root, image, 0, 0, AllPlanes);
    for (int y = 0; y < h && found < 0; ++y) {
      const auto* row =
          reinterpret_cast<const uint32_t*>(image->data + static_cast<size_t>(y) * image->bytes_per_line);
      for (int x = 0; x < w; ++x) {
        if ((row[x] & 0xFFFFFF) != 0) {
          found = Now();
          break;
        }
      }
    }
  }
  XDamageDestroy(display, damage);
  XShmDetach(display, &shm);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  XCloseDisplay(display);
  if (found < 0) {
    std::printf("no picture within 10 s\n");
    return 1;
  }
  std::printf("%.1f\n", static_cast<double>(found - start) / 1e6);
  return 0;
}
