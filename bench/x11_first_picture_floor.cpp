// SPDX-License-Identifier: GPL-3.0-or-later
// The least a window's first picture costs on X11: a plain Xlib program that opens a 1280x960 window as
// a desktop program does (title, class, 4:3 size hints, WM_DELETE_WINDOW, key and structure events),
// makes a shared-memory image (MIT-SHM) of its size, fills it with one non-black colour and puts it on
// the window at its first Expose; then it waits until it is killed. It links only Xlib and Xext and
// shares nothing with the intro. bench/first_picture times it side by side with the intro.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_first_picture_floor: no display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  constexpr int kW = 1280, kH = 960;
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kW, kH, 0, 0, 0);
  XStoreName(display, window, "first picture floor");
  char name[] = "first_picture_floor";
  XClassHint class_hint{name, name};
  XSetClassHint(display, window, &class_hint);
  XSizeHints size_hints{};
  size_hints.flags = PMinSize | PAspect;
  size_hints.min_width = 320;
  size_hints.min_height = 240;
  size_hints.min_aspect.x = size_hints.max_aspect.x = 4;
  size_hints.min_aspect.y = size_hints.max_aspect.y = 3;
  XSetWMNormalHints(display, window, &size_hints);
  Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &delete_window, 1);
  XSelectInput(display, window, ExposureMask | KeyPressMask | StructureNotifyMask);
  XMapWindow(display, window);

  if (XShmQueryExtension(display) == False || DefaultDepth(display, screen) < 24) {
    std::fprintf(stderr, "x11_first_picture_floor: needs MIT-SHM and a 24-bit screen\n");
    return 1;
  }
  XShmSegmentInfo shm{};
  XImage* image =
      XShmCreateImage(display, DefaultVisual(display, screen),
                      static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, nullptr, &shm, kW, kH);
  if (image == nullptr || image->bits_per_pixel != 32) return 1;
  const size_t bytes = static_cast<size_t>(image->bytes_per_line) * kH;
  shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (shm.shmid < 0) return 1;
  void* memory = shmat(shm.shmid, nullptr, 0);
  shmctl(shm.shmid, IPC_RMID, nullptr);
  if (memory == reinterpret_cast<void*>(-1)) return 1;  // NOLINT(performance-no-int-to-ptr): shmat's failure
  shm.shmaddr = image->data = static_cast<char*>(memory);
  shm.readOnly = False;
  if (XShmAttach(display, &shm) == False) return 1;
  const uint32_t blue = 0x0000AA;
  for (size_t i = 0; i < bytes / 4; ++i) std::memcpy(image->data + i * 4, &blue, 4);
  GC gc = XCreateGC(display, window, 0, nullptr);

  XEvent event;
  for (;;) {
    XNextEvent(display, &event);
    if (event.type == Expose) break;
  }
  XShmPutImage(display, window, gc, image, 0, 0, 0, 0, kW, kH, False);
  XFlush(display);
  for (;;) XNextEvent(display, &event);
}
