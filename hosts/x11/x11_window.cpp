// SPDX-License-Identifier: GPL-3.0-or-later
// The intro's own X11 window. One connection, one window, the intro on the main thread: each of the
// intro's waits shows what it latched and then waits on the connection (ppoll to the nanosecond) for
// keys, exposures, resizes, the window manager's ping and close, until the wait's end. What the libraries
// would print on their own is kept to one line of the intro's: an X error (the window destroyed by
// another client) and a lost connection end the run with that line and exit code 1.
#include "hosts/x11/x11_window.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "hosts/os/os_services.h"
#include "hosts/window/intro_thread.h"
#include "hosts/window/served_window.h"
#include "hosts/window/window_host.h"
#include "hosts/window/window_run.h"
#include "hosts/window/window_stats.h"
#include "hosts/x11/x11_keys.h"
#include "hosts/x11/x11_picture.h"
#include "hosts/x11/xlib_api.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/process.h"

namespace {

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

bool Set(const char* value) { return value != nullptr && *value != '\0'; }

// The title as Latin-1 for WM_NAME (a character beyond it as '?'), from UTF-8.
std::string Latin1Of(std::string_view utf8) {
  std::string latin1;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 1;
    if (i + static_cast<size_t>(length) > utf8.size()) length = 1;
    uint32_t code = lead;
    if (length > 1) {
      code = lead & (0x7Fu >> length);
      for (int k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
    }
    latin1 += code < 0x100 && !(length == 1 && lead >= 0x80) ? static_cast<char>(code) : '?';
    i += static_cast<size_t>(length);
  }
  return latin1;
}

// The class the window manager groups the window by: the executable's name.
std::string ClassName() {
  char path[1024];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) {
    path[n] = '\0';
    if (const char* slash = std::strrchr(path, '/')) return slash + 1;
  }
  return "quorvantis";
}

// Whether the server has the extension (asked without the extension library, which would print a
// line of its own where it is missing).
bool HasExtension(Display* display, const char* name) {
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(display, name, &opcode, &event, &error) != False;
}

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The display the window opens on: XRandR's primary output, else its first connected one, else the
// whole screen.
Rect FirstDisplay(Display* display) {
  const int screen = DefaultScreen(display);
  Rect bounds{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
  int major = 0, minor = 0;
  if (!HasExtension(display, "RANDR") || !XRRQueryVersion(display, &major, &minor) || major < 1 ||
      (major == 1 && minor < 3))
    return bounds;
  const Window root = RootWindow(display, screen);
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
  if (resources == nullptr) return bounds;
  const RROutput primary = XRRGetOutputPrimary(display, root);
  bool found = false;
  for (int pass = 0; pass < 2 && !found; ++pass) {
    for (int i = 0; i < resources->noutput && !found; ++i) {
      if ((pass == 0) != (resources->outputs[i] == primary)) continue;
      XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
      if (output != nullptr && output->connection != RR_Disconnected && output->crtc != None) {
        if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, output->crtc)) {
          if (crtc->width > 0 && crtc->height > 0) {
            bounds = Rect{crtc->x, crtc->y, static_cast<int>(crtc->width), static_cast<int>(crtc->height)};
            found = true;
          }
          XRRFreeCrtcInfo(crtc);
        }
      }
      if (output != nullptr) XRRFreeOutputInfo(output);
    }
  }
  XRRFreeScreenResources(resources);
  return bounds;
}

// The part of the display the desktop leaves to windows (_NET_WORKAREA), where the desktop says.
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
    if (x1 > x0 && y1 > y0) usable = Rect{x0, y0, x1 - x0, y1 - y0};
  }
  if (data != nullptr) XFree(data);
  return usable;
}

// An X error is one of the intro's requests refused: with one window and nothing else asked of the
// server that may fail (the shared memory's attach has its own handler), it is the window gone under it
// (another client destroyed it). One line and exit code 1, not the library's report. Only the keyboard's
// focus may be refused harmlessly (the window unmapped again before the server took it).
int OnXError(Display* display, XErrorEvent* error) {
  constexpr unsigned char kSetInputFocus = 42;  // the core protocol's request number
  if (error->request_code == kSetInputFocus) return 0;
  char text[128] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  char cause[192];
  std::snprintf(cause, sizeof cause, "the X server refused a request of the window's: %s", text);
  DisplayLost(cause);
}

int OnIOError(Display*) {
  const int error = errno;
  // The server closing the connection leaves no error of the system's.
  DisplayLost(error == 0 || error == EAGAIN ? "the display server closed the connection"
                                            : std::strerror(error));
}

// The atoms the window uses, asked for in one round trip.
struct Atoms {
  Atom wm_protocols, wm_delete_window, wm_take_focus, net_wm_ping, net_wm_pid, net_wm_window_type,
      net_wm_window_type_normal, net_wm_bypass_compositor, net_wm_name, utf8_string, net_workarea,
      net_supporting_wm_check, net_wm_state, net_wm_state_fullscreen, net_wm_state_maximized_vert,
      net_wm_state_maximized_horz, motif_wm_hints;
};
Atoms InternAtoms(Display* display) {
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
                         "_NET_SUPPORTING_WM_CHECK",
                         "_NET_WM_STATE",
                         "_NET_WM_STATE_FULLSCREEN",
                         "_NET_WM_STATE_MAXIMIZED_VERT",
                         "_NET_WM_STATE_MAXIMIZED_HORZ",
                         "_MOTIF_WM_HINTS"};
  constexpr int kCount = sizeof names / sizeof names[0];
  static_assert(sizeof(Atoms) == kCount * sizeof(Atom));
  std::array<Atom, kCount> atoms{};
  XInternAtoms(display, const_cast<char**>(names), kCount, False, atoms.data());
  Atoms named{};
  std::memcpy(&named, atoms.data(), sizeof named);
  return named;
}

// The visual the window is made with: the screen's own where the painter's pixels are its pixels, else
// a 24-bit TrueColor one of 8-bit channels where the server has one, else the screen's own (converted).
void ChooseVisual(Display* display, Visual*& visual, int& depth) {
  const int screen = DefaultScreen(display);
  visual = DefaultVisual(display, screen);
  depth = DefaultDepth(display, screen);
  if (depth == 24 && visual->c_class == TrueColor && visual->red_mask == 0xFF0000 &&
      visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF)
    return;
  XVisualInfo info{};
  if (XMatchVisualInfo(display, screen, 24, TrueColor, &info) != 0 && info.red_mask == 0xFF0000 &&
      info.green_mask == 0xFF00 && info.blue_mask == 0xFF) {
    visual = info.visual;
    depth = 24;
  }
}

class X11Window final : public ServedWindow {
 public:
  X11Window(Display* display, WindowHost& host, WindowStats& stats)
      : ServedWindow(host, stats), display_(display), fd_(ConnectionNumber(display)) {}
  ~X11Window() override {
    picture_.reset();
    if (window_ != 0) XDestroyWindow(display_, window_);
    if (colormap_ != 0) XFreeColormap(display_, colormap_);
  }
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  // Makes and maps the window; false, with the reason in why, when the screen cannot show it.
  bool Open(const char* title, std::string& why);
  void PrintStats() const {
    if (picture_ != nullptr) stats_.Print(host_, picture_->Name(), picture_->Shown());
  }

 private:
  void HandleEvents(int64_t timeout_ns) override;
  void HandleWaiting() override;
  void Present(const MonitorState& state) override { picture_->Show(state, w_, h_); }
  void Invalidate() override { picture_->Invalidate(); }
  bool Covered() const override { return covered_; }
  void FirstPictureShown() override { KeepScreenSaverOff(); }

  // What is queued in the X library, handled.
  void HandleQueued();
  void Handle(XEvent& event);
  void Key(const XKeyEvent& event);
  void WindowManagerMessage(XEvent& event);
  void ToggleFullscreen();
  [[noreturn]] void Quit();
  // The screen saver held off: its timer reset now and every kScreenSaverResetNs while the run lasts.
  void KeepScreenSaverOff();
  void ReadModifierMap();

  Display* display_;
  int fd_;
  Atoms atoms_{};
  Window window_ = 0;
  Colormap colormap_ = 0;
  int w_ = 0;
  int h_ = 0;
  bool covered_ = false;
  bool fullscreen_ = false;
  bool managed_ = false;  // a window manager says it is there (_NET_SUPPORTING_WM_CHECK)
  std::unique_ptr<X11Picture> picture_;
  X11ModifierBits modifier_bits_;
  std::array<bool, 256> down_{};  // keys held, by key code: a press of one held is the keyboard's repeat
  int64_t next_screen_saver_reset_ns_ = -1;  // on the system's clock; -1 until the first picture
};

constexpr int64_t kScreenSaverResetNs = 30'000'000'000;
// How long a wait leaves the server's acknowledgement of a picture for the next picture to take.
constexpr int64_t kAcknowledgementWaitNs = 20'000'000;

bool X11Window::Open(const char* title, std::string& why) {
  const int screen = DefaultScreen(display_);
  const Window root = RootWindow(display_, screen);
  if (const int depth = DefaultDepth(display_, screen); depth < 15) {
    why = "the X screen's depth of " + std::to_string(depth) + " bits is not supported: 15 bits and more are";
    return false;
  }
  Visual* visual = nullptr;
  int depth = 0;
  ChooseVisual(display_, visual, depth);
  if (!X11Picture::Writable(display_, visual, depth)) {
    why = "the X screen's pixels (depth " + std::to_string(depth) + ") are not ones the window can write";
    return false;
  }
  atoms_ = InternAtoms(display_);
  const Rect bounds = FirstDisplay(display_);
  const Rect usable = UsableBounds(display_, atoms_.net_workarea, bounds);
  const WindowSize size = DefaultWindowSize(usable.w, usable.h);
  w_ = size.w;
  h_ = size.h;
  // Centred on the display.
  const int x = bounds.x + (bounds.w - size.w) / 2, y = bounds.y + (bounds.h - size.h) / 2;
  colormap_ = XCreateColormap(display_, root, visual, AllocNone);
  XSetWindowAttributes attributes{};
  attributes.background_pixmap = None;
  attributes.border_pixel = 0;
  attributes.backing_store = NotUseful;
  attributes.colormap = colormap_;
  attributes.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                          FocusChangeMask | VisibilityChangeMask;
  window_ =
      XCreateWindow(display_, root, x, y, static_cast<unsigned>(size.w), static_cast<unsigned>(size.h), 0,
                    depth, InputOutput, visual,
                    CWBackPixmap | CWBorderPixel | CWBackingStore | CWColormap | CWEventMask, &attributes);
  const long decorations[5] = {1L << 1, 0, 1, 0, 0};  // decorations: on
  XChangeProperty(display_, window_, atoms_.motif_wm_hints, atoms_.motif_wm_hints, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(decorations), 5);
  XSizeHints size_hints{};
  size_hints.flags = USPosition | PMinSize;
  size_hints.x = x;
  size_hints.y = y;
  size_hints.min_width = std::min(320, size.w);
  size_hints.min_height = std::min(240, size.h);
  XWMHints wm_hints{};
  wm_hints.flags = InputHint | StateHint | WindowGroupHint;
  wm_hints.input = True;
  wm_hints.initial_state = NormalState;
  wm_hints.window_group = window_;
  std::string class_name = ClassName();
  XClassHint class_hint{class_name.data(), class_name.data()};
  XSetWMProperties(display_, window_, nullptr, nullptr, nullptr, 0, &size_hints, &wm_hints, &class_hint);
  const long pid = getpid();
  XChangeProperty(display_, window_, atoms_.net_wm_pid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XChangeProperty(display_, window_, atoms_.net_wm_window_type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&atoms_.net_wm_window_type_normal), 1);
  const long no_compositing = 1;  // an animation at the screen's rate: shown as it is drawn
  XChangeProperty(display_, window_, atoms_.net_wm_bypass_compositor, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&no_compositing), 1);
  // The title: UTF-8 in _NET_WM_NAME, Latin-1 in WM_NAME (for window managers that know no other).
  const std::string latin1 = Latin1Of(title);
  XChangeProperty(display_, window_, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
  XChangeProperty(display_, window_, atoms_.net_wm_name, atoms_.utf8_string, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
  Atom protocols[] = {atoms_.wm_delete_window, atoms_.wm_take_focus, atoms_.net_wm_ping};
  XSetWMProtocols(display_, window_, protocols, 3);
  // Key repeats as presses alone (no release between), where the server can.
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(display_, True, &detectable);
  ReadModifierMap();
  picture_ =
      std::make_unique<X11Picture>(display_, window_, visual, depth, HasExtension(display_, "MIT-SHM"));
  SetHidden(true);  // until the server maps it
  XMapRaised(display_, window_);
  XFlush(display_);
  picture_->Prepare(w_, h_);
  // Without a window manager nothing gives the window the keyboard: it takes it once it is mapped.
  Atom type = None;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  const bool managed = XGetWindowProperty(display_, root, atoms_.net_supporting_wm_check, 0, 1, False,
                                          XA_WINDOW, &type, &format, &items, &left, &data) == Success &&
                       items == 1;
  if (data != nullptr) XFree(data);
  if (!managed) XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
  XFlush(display_);
  return true;
}

void X11Window::ReadModifierMap() {
  XModifierKeymap* map = XGetModifierMapping(display_);
  if (map == nullptr) return;
  modifier_bits_ = ModifierBitsFromMap(map->modifiermap, map->max_keypermod);
  XFreeModifiermap(map);
}

void X11Window::KeepScreenSaverOff() {
  XResetScreenSaver(display_);
  next_screen_saver_reset_ns_ = MonotonicNs() + kScreenSaverResetNs;
}

void X11Window::Quit() {
  PrintStats();
  QuitAtOnce();
}

void X11Window::HandleQueued() {
  XEvent event;
  while (XEventsQueued(display_, QueuedAlready) > 0) {
    XNextEvent(display_, &event);
    Handle(event);
  }
}

void X11Window::HandleWaiting() {
  XEventsQueued(display_, QueuedAfterReading);
  HandleQueued();
}

void X11Window::HandleEvents(int64_t timeout_ns) {
  if (next_screen_saver_reset_ns_ >= 0 && MonotonicNs() >= next_screen_saver_reset_ns_) KeepScreenSaverOff();
  // Events the library read already (while waiting for a reply, say) leave nothing on the connection to
  // wake the wait: they are handled first.
  if (XEventsQueued(display_, QueuedAlready) > 0) {
    HandleQueued();
    return;
  }
  // While the server has yet to acknowledge the last picture, the next picture takes that acknowledgement
  // (and any input that came with it): a wait of about a refresh sleeps without the connection. A longer
  // one reads what the server sent first, and waits on the connection once the acknowledgement is in.
  bool on_display = true;
  if (picture_->AwaitingDisplay()) {
    if (timeout_ns > kAcknowledgementWaitNs) {
      XEventsQueued(display_, QueuedAfterReading);
      HandleQueued();
      if (picture_->AwaitingDisplay()) timeout_ns = kAcknowledgementWaitNs;
    }
    on_display = !picture_->AwaitingDisplay();
  }
  XFlush(display_);
  timeout_ns = std::max<int64_t>(timeout_ns, 0);
  const timespec timeout{static_cast<time_t>(timeout_ns / 1'000'000'000),
                         static_cast<long>(timeout_ns % 1'000'000'000)};
  pollfd fd = {fd_, POLLIN, 0};
  // With no descriptor ppoll is a plain sleep, as exact as the thread's timer slack allows.
  if (ppoll(&fd, on_display ? 1 : 0, &timeout, nullptr) > 0 && fd.revents != 0) {
    XEventsQueued(display_, QueuedAfterReading);
    HandleQueued();
  }
}

void X11Window::Handle(XEvent& event) {
  if (picture_->IsCompletion(event)) return;
  switch (event.type) {
    case KeyPress: Key(event.xkey); break;
    case KeyRelease:
      // A release at once followed by a press of the same key at the same time is the keyboard's repeat
      // (a server that cannot send repeats as presses alone): the key stays held.
      if (XEventsQueued(display_, QueuedAfterReading) > 0) {
        XEvent next;
        XPeekEvent(display_, &next);
        if (next.type == KeyPress && next.xkey.keycode == event.xkey.keycode &&
            next.xkey.time == event.xkey.time)
          break;
      }
      down_[event.xkey.keycode & 0xFF] = false;
      break;
    case FocusIn:
    case FocusOut: down_.fill(false); break;
    case Expose:
      if (event.xexpose.count == 0) Redraw();
      break;
    case ConfigureNotify:
      if (event.xconfigure.window == window_ &&
          (event.xconfigure.width != w_ || event.xconfigure.height != h_)) {
        w_ = event.xconfigure.width;
        h_ = event.xconfigure.height;
        Redraw();
      }
      break;
    case MapNotify:
      if (event.xmap.window != window_) break;
      SetHidden(false);
      Redraw();
      if (!managed_) XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
      break;
    case UnmapNotify:
      if (event.xunmap.window == window_) SetHidden(true);
      break;
    case VisibilityNotify: covered_ = event.xvisibility.state == VisibilityFullyObscured; break;
    case DestroyNotify:
      if (event.xdestroywindow.window == window_) {
        window_ = 0;
        DisplayLost("another client destroyed the window");
      }
      break;
    case MappingNotify:
      if (event.xmapping.request == MappingModifier || event.xmapping.request == MappingKeyboard) {
        XRefreshKeyboardMapping(&event.xmapping);
        ReadModifierMap();
      }
      break;
    case ClientMessage: WindowManagerMessage(event); break;
    default: break;
  }
}

void X11Window::Key(const XKeyEvent& event) {
  const unsigned code = event.keycode & 0xFF;
  const bool repeat = down_[code];
  down_[code] = true;
  switch (PressX11Key(code, event.state, modifier_bits_, repeat)) {
    case X11KeyOutcome::kToggleFullscreen: ToggleFullscreen(); break;
    case X11KeyOutcome::kClose: Quit();
    case X11KeyOutcome::kNone: break;
  }
}

void X11Window::WindowManagerMessage(XEvent& event) {
  if (event.xclient.message_type != atoms_.wm_protocols || event.xclient.format != 32) return;
  const auto protocol = static_cast<Atom>(event.xclient.data.l[0]);
  if (protocol == atoms_.net_wm_ping) {
    // Answered to the root window: the window manager knows the intro is alive.
    const Window root = DefaultRootWindow(display_);
    event.xclient.window = root;
    XSendEvent(display_, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
  } else if (protocol == atoms_.wm_take_focus) {
    XSetInputFocus(display_, window_, RevertToParent, static_cast<Time>(event.xclient.data.l[1]));
    XFlush(display_);
  } else if (protocol == atoms_.wm_delete_window) {
    Quit();
  }
}

void X11Window::ToggleFullscreen() {
  // The desktop's fullscreen, asked of the window manager (_NET_WM_STATE to the root window); on the way
  // back the maximised state taken off too (the window manager may have set it meanwhile).
  fullscreen_ = !fullscreen_;
  constexpr long kRemove = 0, kAdd = 1;
  const auto send = [&](long action, Atom first, Atom second) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window_;
    message.xclient.message_type = atoms_.net_wm_state;
    message.xclient.format = 32;
    message.xclient.data.l[0] = action;
    message.xclient.data.l[1] = static_cast<long>(first);
    message.xclient.data.l[2] = static_cast<long>(second);
    message.xclient.data.l[3] = 1;  // from an application
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureNotifyMask | SubstructureRedirectMask, &message);
  };
  send(fullscreen_ ? kAdd : kRemove, atoms_.net_wm_state_fullscreen, None);
  if (!fullscreen_) send(kRemove, atoms_.net_wm_state_maximized_vert, atoms_.net_wm_state_maximized_horz);
  XFlush(display_);
  Redraw();
}

}  // namespace

X11Choice ChooseX11Window() {
  if (const char* present = std::getenv("INTRO_PRESENT");
      present != nullptr && (std::strcmp(present, "surface") == 0 || std::strcmp(present, "renderer") == 0))
    return X11Choice::kNotChosen;
  const char* drivers = std::getenv("SDL_VIDEODRIVER");
  if (!Set(drivers))
    return Set(std::getenv("DISPLAY")) ? X11Choice::kChosenIfThereIsOne : X11Choice::kNotChosen;
  // The first name of the list: "x11" alone, or with others after it to try where there is no X display.
  const std::string names = Lowered(drivers);
  const size_t comma = names.find(',');
  if (names.substr(0, comma) != "x11") return X11Choice::kNotChosen;
  return comma == std::string::npos ? X11Choice::kChosen : X11Choice::kChosenIfThereIsOne;
}

std::optional<int> RunInX11Window(void (*program)(), const char* title, bool fall_back) {
  // SIGINT and SIGTERM end the process at once, also while the window opens.
  InstallQuitHandlers(QuitAtOnce);
  if (std::string missing; !LoadDisplayLibraries(DisplaySystem::kX11, missing)) {
    if (fall_back) return std::nullopt;
    SayNoWindow("no display available", ("cannot load " + missing).c_str());
    return 1;
  }
  // What the library says as it fails to connect (a refused authorisation, say) is held back: without a
  // display the line below is the only one.
  HoldStandardError();
  Display* display = XOpenDisplay(nullptr);
  ReleaseStandardError(display != nullptr);
  if (display == nullptr) {
    if (fall_back) return std::nullopt;
    const char* name = std::getenv("DISPLAY");
    const std::string cause =
        Set(name) ? std::string("cannot open the X display ") + name : "DISPLAY is not set";
    SayNoWindow("no display available", cause.c_str());
    return 1;
  }
  XSetIOErrorHandler(OnIOError);
  XSetErrorHandler(OnXError);
  WindowStats stats;
  int exit_code = 0;
  {
    auto host = std::make_unique<WindowHost>();
    host->SetNoteName(ErrorName());
    X11Window window(display, *host, stats);
    if (std::string why; !window.Open(title, why)) {
      SayNoWindow("cannot open a window", why.c_str());
      XCloseDisplay(display);
      return 1;
    }
    InstallHost(host.get());
    ResetMachine();
    // Served in the waits from the start, on this thread.
    host->ServeInWaits(&window);
    host->LatchInitialState();
    exit_code = RunTimedProgram(program);
    host->ServeInWaits(nullptr);
    window.PrintStats();
    InstallHost(nullptr);
  }
  XCloseDisplay(display);
  FinishMirroredLine();
  return exit_code;
}
