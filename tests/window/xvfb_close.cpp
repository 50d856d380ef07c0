// SPDX-License-Identifier: GPL-3.0-or-later
// OwnXServer's looks at its windows and what it does to them as a window manager or another client
// would: the close request, the window destroyed, the windows counted, their place and titles.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "xvfb.h"

namespace {

// The first child of the root window whose WM_NAME is name; 0 when there is none.
Window FindTopLevel(Display* display, const char* name) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  // A failed query reads to the caller like a window that is not there yet, so the waiting loops
  // below just look again.
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* window_name = nullptr;
    // Children without a WM_NAME are passed over. The name is a copy made by Xlib, so it is freed
    // for each child that has one, whether it matches or not.
    if (XFetchName(display, children[i], &window_name) != 0 && window_name != nullptr) {
      if (std::strcmp(window_name, name) == 0) found = children[i];
      XFree(window_name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

// Sends the polite request a window manager sends for its close button. True means the window was
// found and the request sent, not that the window has gone; the program decides what to do with
// it.
bool OwnXServer::CloseWindowNamed(const char* name) const {
  ::Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return false;
  Window window = 0;
  // Up to 200 looks with 50 ms after each miss give a program that has just started about 10
  // seconds to create and name its window.
  for (int tries = 0; tries < 200 && (window = FindTopLevel(display, name)) == 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (window != 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes the data five longs: the first names the protocol, the second carries the
    // timestamp.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    // Waits until the server has handled the request, before the connection goes.
    XSync(display, False);
  }
  XCloseDisplay(display);
  return window != 0;
}

// Looks once without waiting, so the window must already exist. A missing window and one without
// size hints both give false.
bool OwnXServer::WindowFreelyResizable(const char* name) const {
  ::Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return false;
  const Window window = FindTopLevel(display, name);
  bool free = false;
  if (window != 0) {
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(display, window, &hints, &supplied) != 0) {
      // A maximum counts as no limit only when both sides reach 4096: 4096x2160 gives false.
      free = (hints.flags & PMaxSize) == 0 || (hints.max_width >= 4096 && hints.max_height >= 4096);
    }
  }
  XCloseDisplay(display);
  return free;
}

// Takes the window away without asking its owner, unlike the close request, after the same wait of
// about 10 seconds.
bool OwnXServer::DestroyWindowNamed(const char* name) const {
  ::Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return false;
  Window window = 0;
  for (int tries = 0; tries < 200 && (window = FindTopLevel(display, name)) == 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (window != 0) {
    XDestroyWindow(display, window);
    XSync(display, False);
  }
  XCloseDisplay(display);
  return window != 0;
}

// Counts the root's direct children, mapped or not, named or not. A failed connection or query
// gives -1, so 0 is a real count.
int OwnXServer::TopLevelWindows() const {
  ::Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return -1;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  const int windows = XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0
                          ? static_cast<int>(count)
                          : -1;
  if (children != nullptr) XFree(children);
  XCloseDisplay(display);
  return windows;
}

// The four results are written only when true is returned. The position is relative to the root,
// and the size leaves out the window's border.
bool OwnXServer::WindowGeometry(const char* name, int& x, int& y, int& w, int& h) const {
  ::Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return false;
  const Window window = FindTopLevel(display, name);
  XWindowAttributes attributes{};
  const bool found = window != 0 && XGetWindowAttributes(display, window, &attributes) != 0;
  if (found) {
    x = attributes.x;
    y = attributes.y;
    w = attributes.width;
    h = attributes.height;
  }
  XCloseDisplay(display);
  return found;
}

// Reads both titles from the first top-level window that has a _NET_WM_NAME. If that window has no
// WM_NAME, wm_name keeps what the caller had in it and the result is still true.
bool OwnXServer::WindowTitles(std::string& net_wm_name, std::string& wm_name) const {
  ::Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return false;
  const auto property = [display](Window window, Atom name, std::string& value) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    // The length 1024 counts 32-bit units, so at most 4096 bytes are read. An absent property also
    // returns Success, with the type None, hence the further tests.
    const bool got = XGetWindowProperty(display, window, name, 0, 1024, False, AnyPropertyType, &type,
                                        &format, &items, &left, &data) == Success &&
                     type != None && format == 8;
    if (got) value.assign(reinterpret_cast<const char*>(data), items);
    if (data != nullptr) XFree(data);
    return got;
  };
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  bool found = false;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
    const Atom net_wm_name_atom = XInternAtom(display, "_NET_WM_NAME", False);
    for (unsigned i = 0; i < count && !found; ++i) {
      found = property(children[i], net_wm_name_atom, net_wm_name);
      if (found) property(children[i], XA_WM_NAME, wm_name);
    }
  }
  if (children != nullptr) XFree(children);
  XCloseDisplay(display);
  return found;
}
