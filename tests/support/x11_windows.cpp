// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/x11_windows.h"

#include <X11/Xutil.h>

#include <chrono>
#include <cstring>
#include <thread>

// Finds, awaits and closes windows over a connection the caller opened and keeps. A search
// compares titles only of the root's direct children, so a window that a window manager has put
// inside a frame is not found; the wait repeats that search, and 0 stands for no window.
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

Window AwaitTopLevel(Display* display, const char* name) {
  Window window = 0;
  for (int tries = 0; tries < 200 && (window = FindTopLevel(display, name)) == 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return window;
}

void SendCloseRequest(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // An empty event mask sends the message to the client that created the window, whatever events
  // it selected.
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
}
