// SPDX-License-Identifier: GPL-3.0-or-later
// OwnXServer's window close, sent as a window manager sends it, and its screen's default visual.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "support/xvfb.h"

namespace {

// The first child of the root window whose WM_NAME is name; 0 when there is none.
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

bool OwnXServer::CloseWindowNamed(const char* name) const {
  ::Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return false;
  Window window = 0;
  for (int tries = 0; tries < 200 && (window = FindTopLevel(display, name)) == 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (window != 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
  }
  XCloseDisplay(display);
  return window != 0;
}

bool OwnXServer::WindowFreelyResizable(const char* name) const {
  ::Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return false;
  const Window window = FindTopLevel(display, name);
  bool free = false;
  if (window != 0) {
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(display, window, &hints, &supplied) != 0) {
      free = (hints.flags & PMaxSize) == 0 || (hints.max_width >= 4096 && hints.max_height >= 4096);
    }
  }
  XCloseDisplay(display);
  return free;
}

std::string OwnXServer::DefaultVisualId() const {
  ::Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return "";
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", XVisualIDFromVisual(DefaultVisual(display, DefaultScreen(display))));
  XCloseDisplay(display);
  return id;
}
