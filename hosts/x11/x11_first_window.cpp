// SPDX-License-Identifier: GPL-3.0-or-later
// The first window on X11: opened on a connection of its own before SDL starts, as SDL would open it
// (title, class, place, hints, visual), with the first picture put through a shared-memory image; then
// handed to SDL (SDL_CreateWindowFrom), which from then on gets the window's events on its own
// connection. The window manager's close request still comes to the connection that made the window:
// that connection stays open and a close on it becomes SDL's quit. SDL takes a window it did not make
// as one of a fixed size, so the fullscreen toggle of such a window is done here (SDL's would fix the
// window's size hints as it leaves fullscreen).
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hosts/sdl/sdl_window.h"
#include "hosts/x11/x11_display_server.h"
#include "hosts/x11/x11_shm_image.h"
#include "hosts/x11/xlib_api.h"
#include "monitor/monitor_painter.h"

namespace {

// The connection that made the window and what it needs to know after the window went to SDL.
struct Maker {
  Display* display = nullptr;
  Window window = 0;
  Atom wm_protocols = 0;
  Atom wm_delete_window = 0;
  Atom wm_take_focus = 0;
  Atom net_wm_ping = 0;
  SDL_Window* sdl_window = nullptr;
} maker;

// What the window manager sends the window's maker, answered as SDL answers it: a ping back to the root
// window, the focus taken when offered; true for the close request (SDL_QUIT is then in SDL's queue).
bool ServeMakerEvent(XEvent& event) {
  if (event.type != ClientMessage || event.xclient.message_type != maker.wm_protocols ||
      event.xclient.format != 32)
    return false;
  const auto protocol = static_cast<Atom>(event.xclient.data.l[0]);
  if (protocol == maker.net_wm_ping) {
    const Window root = DefaultRootWindow(maker.display);
    event.xclient.window = root;
    XSendEvent(maker.display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(maker.display);
  } else if (protocol == maker.wm_take_focus) {
    XSetInputFocus(maker.display, maker.window, RevertToNone, CurrentTime);
    XFlush(maker.display);
  } else if (protocol == maker.wm_delete_window) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    return true;
  }
  return false;
}

// Set and not empty.
bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// Whether SDL would start on X11 and open its window as this file does: SDL's X11 driver first (nothing
// else named), the display server's own presenter, and none of the settings of SDL's that change the
// window's visual, place or look.
bool EnvironmentAsThisWindowExpects() {
  if (const char* driver = std::getenv("SDL_VIDEODRIVER"); driver != nullptr && *driver != '\0') {
    std::string lowered = driver;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lowered != "x11") return false;
  }
  if (const char* present = std::getenv("INTRO_PRESENT");
      present != nullptr && *present != '\0' && std::strcmp(present, "system") != 0)
    return false;
  if (const char* render = std::getenv("SDL_RENDER_DRIVER");
      render != nullptr && *render != '\0' && std::strcmp(render, "software") != 0)
    return false;
  for (const char* setting :
       {"SDL_VIDEO_X11_WINDOW_VISUALID", "SDL_VIDEO_X11_VISUALID", "SDL_VIDEO_X11_XRANDR",
        "SDL_VIDEO_X11_XINERAMA", "SDL_VIDEO_X11_XVIDMODE", "SDL_DISPLAY_USABLE_BOUNDS",
        "SDL_VIDEO_X11_FORCE_EGL", "SDL_X11_FORCE_OVERRIDE_REDIRECT", "SDL_X11_WINDOW_TYPE",
        "SDL_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR", "SDL_VIDEO_EXTERNAL_CONTEXT",
        "SDL_VIDEO_X11_NODIRECTCOLOR"}) {
    if (Named(setting)) return false;
  }
  return Named("DISPLAY");
}

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// SDL's first display as its X11 driver finds it through XRandR: the primary output's CRTC, else the
// first connected output's that has one. False when XRandR cannot say.
bool FirstDisplay(Display* display, Rect& bounds) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(display, &event_base, &error_base) || !XRRQueryVersion(display, &major, &minor) ||
      major < 1 || (major == 1 && minor < 3))
    return false;
  const Window root = DefaultRootWindow(display);
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
  if (resources == nullptr) return false;
  const RROutput primary = XRRGetOutputPrimary(display, root);
  bool found = false;
  for (int pass = 0; pass < 2 && !found; ++pass) {
    for (int i = 0; i < resources->noutput && !found; ++i) {
      if ((pass == 0) != (resources->outputs[i] == primary)) continue;
      XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
      if (output != nullptr && output->connection != RR_Disconnected && output->crtc != None) {
        if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, output->crtc)) {
          bounds = Rect{crtc->x, crtc->y, static_cast<int>(crtc->width), static_cast<int>(crtc->height)};
          // (the CRTC's size on the screen, a rotation already applied, as SDL's display has it)
          found = bounds.w > 0 && bounds.h > 0;
          XRRFreeCrtcInfo(crtc);
        }
      }
      if (output != nullptr) XRRFreeOutputInfo(output);
    }
  }
  XRRFreeScreenResources(resources);
  return found;
}

// The part of the display the desktop leaves to windows (_NET_WORKAREA), as SDL reads it.
Rect UsableBounds(Display* display, Atom workarea, const Rect& bounds) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  Rect usable = bounds;
  if (XGetWindowProperty(display, DefaultRootWindow(display), workarea, 0, 4, False, XA_CARDINAL, &type,
                         &format, &items, &left, &data) == Success &&
      items >= 4 && format == 32) {
    const long* p = reinterpret_cast<const long*>(data);
    const int x0 = std::max(bounds.x, static_cast<int>(p[0]));
    const int y0 = std::max(bounds.y, static_cast<int>(p[1]));
    const int x1 = std::min(bounds.x + bounds.w, static_cast<int>(p[0] + p[2]));
    const int y1 = std::min(bounds.y + bounds.h, static_cast<int>(p[1] + p[3]));
    usable = x1 > x0 && y1 > y0 ? Rect{x0, y0, x1 - x0, y1 - y0} : Rect{};
  }
  if (data != nullptr) XFree(data);
  return usable;
}

// The class SDL gives its windows: SDL_VIDEO_X11_WMCLASS, else the executable's name.
std::string ClassName() {
  if (const char* named = std::getenv("SDL_VIDEO_X11_WMCLASS")) return named;
  char path[1024];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) {
    path[n] = '\0';
    if (const char* slash = std::strrchr(path, '/')) return slash + 1;
  }
  return "SDL_App";
}

class X11FirstWindow final : public FirstWindow {
 public:
  X11FirstWindow(Display* display, Visual* visual, int depth, int w, int h)
      : display_(display), visual_(visual), depth_(depth), w_(w), h_(h) {}
  ~X11FirstWindow() override {
    ReleaseImage();
    if (maker.display != display_) {
      // Never handed over: the window goes with its connection.
      XCloseDisplay(display_);
    }
  }
  X11FirstWindow(const X11FirstWindow&) = delete;
  X11FirstWindow& operator=(const X11FirstWindow&) = delete;

  // The image's shared memory, its pages brought in on a thread of their own meanwhile (a page fault a
  // page, which the first picture would otherwise wait for). False when the screen's pixels are not the
  // painter's.
  bool MakeSegment();
  // The image for the window, once made: false when the server cannot reach the memory.
  bool Attach(Window window);
  void Show(const MonitorState& state) override;
  const char* VideoDriver() const override { return "x11"; }
  SDL_Window* HandToSdl() override;

 private:
  void ReleaseImage();
  // Until the window's first Expose (it can be seen), for at most a second.
  void AwaitExpose();

  Display* display_;
  Window window_ = 0;
  Visual* visual_;
  int depth_;
  int w_;
  int h_;
  GC gc_ = nullptr;
  ShmImage shm_image_;
  XImage* image_ = nullptr;  // shm_image_'s, while there is one
  std::thread pages_in_;
  bool exposed_ = false;
  MonitorPainter painter_;
  std::vector<PictureRect> changed_;
};

bool X11FirstWindow::MakeSegment() {
  if (!CreateShmImage(display_, visual_, depth_, w_, h_, /*ten_bit_allowed=*/false, shm_image_)) return false;
  image_ = shm_image_.image;
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  pages_in_ = std::thread(
      [base = static_cast<volatile char*>(shm_image_.shm.shmaddr), bytes = shm_image_.bytes, page] {
        for (size_t at = 0; at < bytes; at += page) base[at] = 0;
      });
  return true;
}

bool X11FirstWindow::Attach(Window window) {
  window_ = window;
  // A server that cannot reach our memory (another machine) refuses the attach.
  if (!AttachShmImage(display_, shm_image_)) return false;
  gc_ = XCreateGC(display_, window_, 0, nullptr);
  return true;
}

void X11FirstWindow::ReleaseImage() {
  if (pages_in_.joinable()) pages_in_.join();
  if (image_ == nullptr) return;
  if (shm_image_.attached) XFreeGC(display_, gc_);
  DestroyShmImage(display_, shm_image_);
  image_ = nullptr;
}

void X11FirstWindow::AwaitExpose() {
  // Before SDL starts (nothing of SDL's is called until then): the system's monotonic clock.
  const auto now_ms = [] {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
  };
  const int64_t give_up = now_ms() + 1000;
  XEvent event;
  while (!exposed_ && now_ms() < give_up) {
    if (XCheckTypedWindowEvent(display_, window_, Expose, &event)) {
      exposed_ = true;
      break;
    }
    if (XPending(display_) == 0) {
      pollfd fd = {ConnectionNumber(display_), POLLIN, 0};
      poll(&fd, 1, 10);
    }
  }
}

void X11FirstWindow::Show(const MonitorState& state) {
  if (pages_in_.joinable()) pages_in_.join();
  if (!shm_image_.attached) return;
  AwaitExpose();
  changed_.clear();
  painter_.Paint(state, Canvas{reinterpret_cast<uint32_t*>(image_->data), image_->bytes_per_line / 4, w_, h_},
                 changed_);
  for (const PictureRect& r : changed_) {
    XShmPutImage(display_, window_, gc_, image_, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                 static_cast<unsigned>(r.h), False);
  }
  XFlush(display_);
}

SDL_Window* X11FirstWindow::HandToSdl() {
  SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(window_));  // NOLINT: an X id
  if (window == nullptr) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    SDL_DestroyWindow(window);
    SDL_SetError("SDL's window is not on X11");
    return nullptr;
  }
  // From now on the window's events go to SDL's connection alone (the events SDL asks for on a window it
  // makes); this one keeps only what comes to the window's maker whatever it asks for (the window
  // manager's close request). Keys pressed while SDL started are passed on to SDL, in their order.
  Display* sdl_display = info.info.x11.display;
  XSelectInput(display_, window_, NoEventMask);
  XSync(display_, False);
  XSelectInput(sdl_display, window_,
               FocusChangeMask | EnterWindowMask | LeaveWindowMask | ExposureMask | ButtonPressMask |
                   ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask |
                   PropertyChangeMask | StructureNotifyMask | KeymapStateMask);
  XFlush(sdl_display);
  maker.display = display_;
  maker.window = window_;
  maker.sdl_window = window;
  std::vector<XEvent> keys;
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == KeyPress || event.type == KeyRelease) {
      keys.push_back(event);
    } else {
      ServeMakerEvent(event);
    }
  }
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
    key->xany.display = sdl_display;
    XPutBackEvent(sdl_display, &*key);
  }
  ReleaseImage();
  return window;
}

}  // namespace

std::unique_ptr<FirstWindow> OpenX11FirstWindow(const char* title) {
  if (!EnvironmentAsThisWindowExpects()) return nullptr;
  if (std::string missing; !LoadDisplayLibraries(DisplaySystem::kX11, missing)) return nullptr;
  for (const char* c = title; *c != '\0'; ++c) {
    if (static_cast<unsigned char>(*c) >= 0x80) return nullptr;  // an ASCII title only (see below)
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  const int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  const int depth = DefaultDepth(display, screen);
  // Only the plain screen: 24-bit TrueColor, 8-bit channels (the others take SDL's own way).
  Rect bounds;
  if (depth != 24 || visual->c_class != TrueColor || visual->red_mask != 0xFF0000 ||
      visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF || XShmQueryExtension(display) == False ||
      !FirstDisplay(display, bounds)) {
    XCloseDisplay(display);
    return nullptr;
  }
  // The atoms in one round trip each way (the Motif one only where it is known, as SDL does).
  const char* names[] = {"WM_PROTOCOLS",
                         "WM_DELETE_WINDOW",
                         "WM_TAKE_FOCUS",
                         "_NET_WM_PING",
                         "_NET_WM_PID",
                         "_NET_WM_WINDOW_TYPE",
                         "_NET_WM_WINDOW_TYPE_NORMAL",
                         "_NET_WM_BYPASS_COMPOSITOR",
                         "_NET_WM_NAME",
                         "UTF8_STRING",
                         "_NET_WORKAREA",
                         "_NET_SUPPORTING_WM_CHECK"};
  constexpr int kAtoms = sizeof names / sizeof names[0];
  Atom atoms[kAtoms] = {};
  XInternAtoms(display, const_cast<char**>(names), kAtoms, False, atoms);
  char motif_name[] = "_MOTIF_WM_HINTS";
  const Atom motif = XInternAtom(display, motif_name, True);
  const auto [wm_protocols, wm_delete, wm_take_focus, net_wm_ping, net_pid, net_type, net_type_normal, bypass,
              net_name, utf8, workarea, wm_check] = atoms;

  const Rect usable = UsableBounds(display, workarea, bounds);
  const WindowSize size =
      usable.w > 0 && usable.h > 0 ? DefaultWindowSize(usable.w, usable.h) : WindowSize{1280, 960};
  auto first = std::make_unique<X11FirstWindow>(display, visual, depth, size.w, size.h);
  if (!first->MakeSegment()) return nullptr;  // the connection is closed with the object
  // Centred on the display, as SDL places a window it is asked to centre.
  const int x = bounds.x + (bounds.w - size.w) / 2, y = bounds.y + (bounds.h - size.h) / 2;
  const Window root = RootWindow(display, screen);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = False;
  attributes.backing_store = NotUseful;
  attributes.background_pixmap = None;
  attributes.border_pixel = 0;
  attributes.colormap = XCreateColormap(display, root, visual, AllocNone);
  const Window window = XCreateWindow(
      display, root, x, y, static_cast<unsigned>(size.w), static_cast<unsigned>(size.h), 0, depth,
      InputOutput, visual, CWOverrideRedirect | CWBackPixmap | CWBorderPixel | CWBackingStore | CWColormap,
      &attributes);
  if (motif != None) {
    const long hints[5] = {1L << 1, 0, 1, 0, 0};  // decorations: on
    XChangeProperty(display, window, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
  } else {
    XSetTransientForHint(display, window, root);
  }
  XSizeHints size_hints{};
  size_hints.flags = USPosition | PMinSize;
  size_hints.x = x;
  size_hints.y = y;
  size_hints.min_width = std::min(320, size.w);
  size_hints.min_height = std::min(240, size.h);
  XWMHints wm_hints{};
  wm_hints.flags = InputHint | WindowGroupHint;
  wm_hints.input = True;
  wm_hints.window_group = window;
  std::string class_name = ClassName();
  XClassHint class_hint{class_name.data(), class_name.data()};
  XSetWMProperties(display, window, nullptr, nullptr, nullptr, 0, &size_hints, &wm_hints, &class_hint);
  const long pid = getpid();
  XChangeProperty(display, window, net_pid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XChangeProperty(display, window, net_type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&net_type_normal), 1);
  const long compositor = 1;  // a normal window: no compositing of it
  XChangeProperty(display, window, bypass, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&compositor), 1);
  // The title as SDL sets it: WM_NAME in Latin-1 and the UTF-8 _NET_WM_NAME (the title is ASCII, the
  // same in both, which spares loading the X library's locale data).
  const int title_length = static_cast<int>(std::strlen(title));
  XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), title_length);
  XChangeProperty(display, window, net_name, utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), title_length);
  // The protocols SDL sets (the ping unless SDL_VIDEO_X11_NET_WM_PING turns it off), answered on this
  // connection, which the window manager sends them to.
  const char* ping_setting = std::getenv("SDL_VIDEO_X11_NET_WM_PING");
  const bool ping = ping_setting == nullptr || *ping_setting == '\0' ||
                    !(std::strcmp(ping_setting, "0") == 0 || strcasecmp(ping_setting, "false") == 0);
  Atom protocols[] = {wm_delete, wm_take_focus, net_wm_ping};
  XSetWMProtocols(display, window, protocols, ping ? 3 : 2);
  // Keys too, to pass on to SDL once it runs (a click cannot be asked for by two connections).
  XSelectInput(display, window, ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask);
  XMapRaised(display, window);
  // Without a window manager nothing gives the window the keyboard: SDL then takes it itself.
  Atom type = None;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  const bool managed = XGetWindowProperty(display, root, wm_check, 0, 1, False, XA_WINDOW, &type, &format,
                                          &items, &left, &data) == Success &&
                       items == 1;
  if (data != nullptr) XFree(data);
  if (!managed) XSetInputFocus(display, window, RevertToNone, CurrentTime);

  if (!first->Attach(window)) return nullptr;  // the connection and its window are closed with the object
  maker.wm_protocols = wm_protocols;
  maker.wm_delete_window = wm_delete;
  maker.wm_take_focus = wm_take_focus;
  maker.net_wm_ping = ping ? net_wm_ping : None;
  return first;
}

int FirstWindowConnection() { return maker.display != nullptr ? ConnectionNumber(maker.display) : -1; }

bool TakeFirstWindowMessages(bool read) {
  if (maker.display == nullptr) return false;
  bool close = false;
  while (XEventsQueued(maker.display, read ? QueuedAfterReading : QueuedAlready) > 0) {
    XEvent event;
    XNextEvent(maker.display, &event);
    close |= ServeMakerEvent(event);
    read = false;
  }
  return close;
}

bool SetX11FirstWindowFullscreen(SDL_Window* window, bool fullscreen) {
  if (window == nullptr || window != maker.sdl_window) return false;
  // As SDL asks the window manager for the desktop's fullscreen: _NET_WM_STATE to the root window, and
  // on the way back the maximised state taken off (the window manager may have set it meanwhile).
  Display* display = maker.display;
  const char* names[] = {"_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_VERT",
                         "_NET_WM_STATE_MAXIMIZED_HORZ"};
  Atom atoms[4] = {};
  XInternAtoms(display, const_cast<char**>(names), 4, False, atoms);
  constexpr long kRemove = 0, kAdd = 1;
  const auto send = [&](long action, Atom first, Atom second) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = maker.window;
    event.xclient.message_type = atoms[0];
    event.xclient.format = 32;
    event.xclient.data.l[0] = action;
    event.xclient.data.l[1] = static_cast<long>(first);
    event.xclient.data.l[2] = static_cast<long>(second);
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureNotifyMask | SubstructureRedirectMask,
               &event);
  };
  send(fullscreen ? kAdd : kRemove, atoms[1], None);
  if (!fullscreen) send(kRemove, atoms[2], atoms[3]);
  XFlush(display);
  return true;
}
