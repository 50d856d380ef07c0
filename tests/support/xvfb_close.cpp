// SPDX-License-Identifier: GPL-3.0-or-later
// OwnXServer's looks at its windows and what it does to them as a window manager or another client
// would: the close request, the window destroyed, the windows counted, their place and titles.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/x11_windows.h"
#include "support/xvfb.h"

bool OwnXServer::CloseWindowNamed(const char* name) const {
  ::Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return false;
  const Window window = AwaitTopLevel(display, name);
  if (window != 0) SendCloseRequest(display, window);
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
    // A window that has set no WM_NORMAL_HINTS leaves free at false.
    if (XGetWMNormalHints(display, window, &hints, &supplied) != 0) {
      // The maximum fields mean something only when PMaxSize is set. With it, both must reach
      // 4096: 4096x4096 passes, 4096x2160 does not.
      free = (hints.flags & PMaxSize) == 0 || (hints.max_width >= 4096 && hints.max_height >= 4096);
    }
  }
  XCloseDisplay(display);
  return free;
}

bool OwnXServer::DestroyWindowNamed(const char* name) const {
  ::Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return false;
  const Window window = AwaitTopLevel(display, name);
  if (window != 0) {
    XDestroyWindow(display, window);
    // Waits until the server has carried out the request, so the window is gone when the method
    // returns.
    XSync(display, False);
  }
  XCloseDisplay(display);
  return window != 0;
}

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

bool OwnXServer::WindowGeometry(const char* name, int& x, int& y, int& w, int& h) const {
  ::Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return false;
  const Window window = FindTopLevel(display, name);
  XWindowAttributes attributes{};
  // The window is a child of the root, so its x and y are already screen coordinates.
  const bool found = window != 0 && XGetWindowAttributes(display, window, &attributes) != 0;
  // x, y, w and h keep the caller's values when nothing is found.
  if (found) {
    x = attributes.x;
    y = attributes.y;
    w = attributes.width;
    h = attributes.height;
  }
  XCloseDisplay(display);
  return found;
}

bool OwnXServer::WindowTitles(std::string& net_wm_name, std::string& wm_name) const {
  ::Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return false;
  const auto property = [display](Window window, Atom name, std::string& value) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so at most 4096 bytes are read. A missing property
    // still returns Success but with type None; format 8 makes items a byte count.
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
      // A window without WM_NAME still counts as found, and wm_name then keeps the caller's value.
      if (found) property(children[i], XA_WM_NAME, wm_name);
    }
  }
  if (children != nullptr) XFree(children);
  XCloseDisplay(display);
  return found;
}

WindowManagerLog OwnXServer::StandInForTheWindowManager(const char* name,
                                                        const std::vector<std::string>& steps) const {
  WindowManagerLog log;
  ::Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return log;
  // A window gone before its request was taken is no failure of the stand-in's.
  const auto previous = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
  const Window root = DefaultRootWindow(display);
  // From here on, the server passes other clients' map and configure requests to this connection
  // instead of carrying them out, so a redirected window shows only once serve maps it.
  XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
  const Atom wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  const Atom wm_state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  const auto serve = [&](int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapRequest) {
          XMapWindow(display, event.xmaprequest.window);
        } else if (event.type == ConfigureRequest) {
          XWindowChanges changes{};
          changes.x = event.xconfigurerequest.x;
          changes.y = event.xconfigurerequest.y;
          changes.width = event.xconfigurerequest.width;
          changes.height = event.xconfigurerequest.height;
          // value_mask says which fields the client asked for; the server ignores the others.
          XConfigureWindow(display, event.xconfigurerequest.window,
                           static_cast<unsigned>(event.xconfigurerequest.value_mask), &changes);
        } else if (event.type == ClientMessage && event.xclient.format == 32) {
          // A client answers a ping by sending the same message on to the root window, so window
          // equal to root tells the answer from the question.
          if (event.xclient.message_type == wm_protocols &&
              static_cast<Atom>(event.xclient.data.l[0]) == ping && event.xclient.window == root)
            ++log.pings_answered;
          // One message may change two properties, in l[1] and l[2]; l[0] is the action, 1 to add
          // and 0 to remove. A toggle (2) is not counted.
          if (event.xclient.message_type == wm_state &&
              (static_cast<Atom>(event.xclient.data.l[1]) == fullscreen ||
               static_cast<Atom>(event.xclient.data.l[2]) == fullscreen)) {
            if (event.xclient.data.l[0] == 1) ++log.fullscreen_on;
            if (event.xclient.data.l[0] == 0) ++log.fullscreen_off;
          }
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  Window window = 0;
  // Serves between looks rather than sleeping, because a program may wait for its window to be
  // mapped before it goes on. 200 rounds of 50 ms make 10 s.
  for (int tries = 0; tries < 200 && (window = FindTopLevel(display, name)) == 0; ++tries) serve(50);
  serve(300);
  for (const std::string& step : steps) {
    if (step == "ping" && window != 0) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = wm_protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(ping);
      event.xclient.data.l[1] = CurrentTime;
      event.xclient.data.l[2] = static_cast<long>(window);
      XSendEvent(display, window, False, NoEventMask, &event);
      XFlush(display);
    } else {
      // system blocks until xdotool ends; events that arrive meanwhile stay queued for the serve
      // that follows.
      if (std::system(("DISPLAY=" + display_ + " xdotool " + step).c_str()) != 0) ++log.steps_failed;
    }
    serve(300);
  }
  XCloseDisplay(display);
  // Restored after the close, since XCloseDisplay still syncs with the server and may deliver late
  // errors.
  XSetErrorHandler(previous);
  return log;
}

std::string OwnXServer::WindowPixels(const char* name) const {
  ::Display* display = XOpenDisplay(display_.c_str());
  if (display == nullptr) return "";
  const Window window = FindTopLevel(display, name);
  XWindowAttributes attributes{};
  std::string seen;
  if (window != 0 && XGetWindowAttributes(display, window, &attributes) != 0) {
    const auto colour = [&](int x, int y) -> std::string {
      XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
      if (image == nullptr) return "unreadable";
      const unsigned long pixel = XGetPixel(image, 0, 0);
      XDestroyImage(image);
      const auto channel = [&](unsigned long mask) {
        // The masked value is divided by the mask unshifted, which gives 0 to 1 for any channel
        // position and depth: with mask 0xFF0000, pixel 0xF00000 gives 240/255, about 0.941, just
        // enough for white.
        const unsigned long value = pixel & mask;
        return mask == 0 ? 0.0 : static_cast<double>(value) / static_cast<double>(mask);
      };
      const double r = channel(attributes.visual->red_mask), g = channel(attributes.visual->green_mask),
                   b = channel(attributes.visual->blue_mask);
      if (r > 0.94 && g > 0.94 && b > 0.94) return "white";
      if (r < 0.06 && g < 0.06 && b < 0.06) return "black";
      char hex[16];
      std::snprintf(hex, sizeof hex, "%06lx", pixel);
      return hex;
    };
    const int w = attributes.width, h = attributes.height;
    seen = std::to_string(w) + "x" + std::to_string(h) + ": centre " + colour(w / 2, h / 2) + ", corner " +
           colour(1, 1) + ", at 40 " + colour(40, h / 2);
  }
  XCloseDisplay(display);
  return seen;
}
