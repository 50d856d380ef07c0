// SPDX-License-Identifier: GPL-3.0-or-later
// The window host. The intro runs against a monotonic clock, waiting to absolute deadlines; the monitor
// shows the adapter state that the intro latches as it waits, and turns keyboard events into keys. On
// X11 both run on the main thread: the intro's waits are where the window is served (its input, its
// redraws, each new picture as the wait that latched it begins). Elsewhere the intro has a thread of its
// own and the main thread is the monitor, woken when the intro latched something new. Nothing the intro
// calls waits for the host's vsync, and the monitor draws only when the picture changed (a new latched
// state, a resize, the text cursor's blink).
#include "hosts/sdl/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "hosts/os/os_services.h"
#include "hosts/sdl/display_server.h"
#include "hosts/sdl/intro_thread.h"
#include "hosts/sdl/monitor_loop.h"
#include "hosts/sdl/present_choice.h"
#include "hosts/sdl/window_host.h"
#include "hosts/sdl/window_stats.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/process.h"

namespace {

// What the intro's own lines on standard error begin with.
std::string error_name = "intro";

void QuitAtOnce() {
  FinishMirroredLine();
  QuitProcess(kExitBreak);
}

// The display went away under the window: one line saying so, exit code 1, and nothing run on the way
// out (the intro thread is still drawing).
void DisplayLost(const char* cause) {
  FinishMirroredLine();
  std::fprintf(stderr, "%s: lost the display (%s)\n", error_name.c_str(), cause);
  QuitProcess(1);
}

// SDL's settings for the window, before it starts.
void SetWindowHints() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The screen saver is held off once the first picture is up (SDL would do it while it starts, and on
  // X11 that looks for a session bus first, which may start a program to find one).
  SDL_SetHintWithPriority(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1", SDL_HINT_DEFAULT);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // The software renderer draws into the window surface; have SDL show that surface directly (X11:
  // shared memory) rather than through an OpenGL texture, which on a software GL costs a core.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // On Wayland, SDL's own xdg-shell toplevel (with the compositor's decorations where it offers them)
  // rather than libdecor, whose plugins may be missing (two lines on standard error) or load a toolkit.
  SDL_SetHintWithPriority(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0", SDL_HINT_DEFAULT);
  // SDL connects to the session bus as it starts; where no bus is named, libdbus would fork a program
  // to look for one (and may start one): none is looked for unless the user names one.
  SetEnvironmentDefault("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  // No shader cache files from the OpenGL library (the window writes nothing), unless the user asks.
  SetEnvironmentDefault("MESA_SHADER_CACHE_DISABLE", "true");
}

void SayNoWindow(const char* what) {
  std::fprintf(stderr, "%s: %s (%s); to run without a window use: introtool record PROGRAM_FILE --out DIR\n",
               error_name.c_str(), what, SDL_GetError());
}

// SDL's video drivers that put no picture anywhere a user could see it: offscreen, dummy, and evdev
// (the dummy driver with the console's keyboard).
bool ShowsNothing(const char* driver) {
  if (driver == nullptr) return false;
  for (const char* name : {"offscreen", "dummy", "evdev"}) {
    if (std::strcmp(driver, name) == 0) return true;
  }
  return false;
}

std::string Lowered(const char* text) {
  std::string lowered = text == nullptr ? "" : text;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

// The headless intent: SDL_VIDEODRIVER names that driver and nothing else (a list names fallbacks, and
// a driver that shows nothing is no fallback for a window).
bool NamedAlone(const char* list, const char* driver) {
  return driver != nullptr && list != nullptr && Lowered(list) == Lowered(driver);
}

// True when `driver` is one of the comma-separated names in `list` (SDL_VIDEODRIVER), in any case.
bool NamedIn(const char* list, const char* driver) {
  if (list == nullptr || driver == nullptr) return false;
  const std::string names = Lowered(list);
  const std::string wanted = Lowered(driver);
  size_t start = 0;
  while (start <= names.size()) {
    const size_t end = std::min(names.find(',', start), names.size());
    if (names.compare(start, end - start, wanted) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Why SDL's kmsdrm driver (the Linux console's screen) could not start, when it is for want of a DRM
// device or of the right to open one; empty when a device opens (the cause is then SDL's own).
std::string WhyNoDrmDevice() {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::is_directory("/dev/dri", error)) return "there is no /dev/dri: no DRM device on this machine";
  std::string refused;
  bool any = false;
  for (const fs::directory_entry& entry : fs::directory_iterator("/dev/dri", error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("card")) continue;
    any = true;
    errno = 0;
    if (std::FILE* device = std::fopen(entry.path().string().c_str(), "r+")) {
      std::fclose(device);
      return "";
    }
    if (refused.empty() && (errno == EACCES || errno == EPERM)) refused = entry.path().string();
  }
  if (!any) return "/dev/dri has no DRM card device";
  if (!refused.empty())
    return "no permission to open " + refused + " (a member of its group, often video, may)";
  return "";
}

WindowSize OpeningSize() {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    return DefaultWindowSize(usable.w, usable.h);
  }
  return WindowSize{1280, 960};
}

}  // namespace

void SetErrorName(std::string_view started_as) {
  const size_t slash = started_as.find_last_of("/\\");
  if (slash != std::string_view::npos) started_as.remove_prefix(slash + 1);
  if (!started_as.empty()) error_name = started_as;
}

WindowSize DefaultWindowSize(int usable_w, int usable_h) {
  // Room for a title bar and a frame around the window.
  constexpr int kFrameW = 16, kFrameH = 48;
  const int room_w = usable_w - kFrameW, room_h = usable_h - kFrameH;
  if (room_w >= 1280 && room_h >= 960) return WindowSize{1280, 960};
  int units = std::min(room_w / 4, room_h / 3);
  // A screen with no room for 320x240 and a frame: the largest 4:3 window the screen itself holds.
  if (units < 80) units = std::max(1, std::min(usable_w / 4, usable_h / 3));
  return WindowSize{units * 4, units * 3};
}

namespace {

// SDL brought in, where the executable brings it in itself (else it is there from the start).
bool BroughtIn(SdlBringer bring_in_sdl, std::string& why) {
  return bring_in_sdl == nullptr || bring_in_sdl(why);
}

void SayNoSdl(const std::string& why) {
  std::fprintf(
      stderr,
      "%s: cannot load SDL (%s); to run without a window use: introtool record PROGRAM_FILE --out DIR\n",
      error_name.c_str(), why.c_str());
}

// The window served in the intro's waits while the display server's first window shows the pictures:
// the first wait shows the picture the intro latched, then SDL's video starts and takes the window, and
// from then on the monitor serves it. SDL starts while the intro waits (its first wait is a long one:
// the intro's clock runs on meanwhile, as it does in any wait).
class FirstWindowServer final : public WindowServer {
 public:
  FirstWindowServer(std::unique_ptr<FirstWindow> first, DisplayServerFactory make_display_server,
                    SdlBringer bring_in_sdl, WindowHost& host, WindowStats& stats)
      : first_(std::move(first)),
        make_display_server_(make_display_server),
        bring_in_sdl_(bring_in_sdl),
        host_(host),
        stats_(stats) {}
  ~FirstWindowServer() override {
    monitor_.reset();
    event_wait_.reset();
    presented_.presenter.reset();
    if (presented_.window != nullptr) SDL_DestroyWindow(presented_.window);
    display_server_.reset();
    first_.reset();
  }
  FirstWindowServer(const FirstWindowServer&) = delete;
  FirstWindowServer& operator=(const FirstWindowServer&) = delete;

  void ServeUntil(int64_t until_ns, bool until_key) override {
    if (monitor_ == nullptr && !ShowFirst()) {
      // Nothing to see yet: the wait is waited here, for at most kMostBeforeSdlNs of them.
      SleepUntilMonotonicNs(MonotonicNs() +
                            std::max<int64_t>(0, std::min(until_ns, give_up_ns_) - host_.NowNs()));
      if (host_.NowNs() < give_up_ns_ || (until_key && KeyWaiting())) return;
      Start();
    }
    monitor_->ServeUntil(until_ns, until_key);
  }
  void ServeNow() override {
    if (monitor_ == nullptr && !ShowFirst()) return;
    monitor_->ServeNow();
  }
  // Whether SDL's video ever started (the run ended before its first wait when not).
  bool Started() const { return monitor_ != nullptr; }
  Presenter* ShownBy() const { return presented_.presenter.get(); }

 private:
  [[noreturn]] void Fail(const char* what) {
    SayNoWindow(what);
    FinishMirroredLine();
    QuitProcess(1);
  }
  // Shows what the intro latched in the first window once it has anything to see, and then starts SDL:
  // true when SDL runs. A picture that is all black is not sent (the window is still black).
  bool ShowFirst() {
    if (const MonitorState* taken = host_.TakeLatched()) latched_ = taken;
    if (give_up_ns_ < 0) give_up_ns_ = host_.NowNs() + kMostBeforeSdlNs;
    if (latched_ == nullptr || !ShowsAnything(*latched_)) {
      if (host_.NowNs() < give_up_ns_) return false;
    } else {
      first_->Show(*latched_);
      stats_.PictureShownBeforeSdl();
    }
    Start();
    return true;
  }
  // Whether any of the picture is not black.
  static bool ShowsAnything(const MonitorState& state) {
    if (state.mode != kModeGraphics) return true;
    bool lit[kPaletteEntries];
    for (int i = 0; i < kPaletteEntries; ++i) lit[i] = !(state.palette[static_cast<size_t>(i)] == DacColor{});
    for (const uint8_t p : state.pixels) {
      if (lit[p]) return true;
    }
    return false;
  }
  void Start() {
    if (std::string why; !BroughtIn(bring_in_sdl_, why)) {
      SayNoSdl(why);
      FinishMirroredLine();
      QuitProcess(1);
    }
    SetWindowHints();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, first_->VideoDriver());
    if (SDL_Init(SDL_INIT_VIDEO) != 0) Fail("no display available");
    display_server_ = make_display_server_(SDL_GetCurrentVideoDriver());
    if (display_server_ == nullptr) display_server_ = MakeNullDisplayServer();
    if (const char* why = display_server_->Unsupported(); why != nullptr) {
      SDL_SetError("%s", why);
      Fail("cannot open a window");
    }
    display_server_->WatchConnection(DisplayLost);
    RegisterWakeEvent();
    SDL_Window* window = first_->HandToSdl();
    if (window == nullptr) Fail("cannot open a window");
    presented_ = PresentIn(window, *display_server_);
    if (presented_.window == nullptr) Fail("cannot open a window");
    SDL_StopTextInput();
    event_wait_ = display_server_->CreateEventWait(window);
    monitor_ = std::make_unique<MonitorLoop>(window, *presented_.presenter, host_, event_wait_.get(), stats_,
                                             display_server_.get());
    // What the first window showed is shown by the monitor from now on (drawn whole once more).
    if (latched_ != nullptr) monitor_->ShowState(latched_);
  }

  std::unique_ptr<FirstWindow> first_;
  DisplayServerFactory make_display_server_;
  SdlBringer bring_in_sdl_;
  WindowHost& host_;
  WindowStats& stats_;
  // SDL starts at the latest this long after the intro's first wait, whatever the picture.
  static constexpr int64_t kMostBeforeSdlNs = 100'000'000;
  int64_t give_up_ns_ = -1;  // on the host's clock
  const MonitorState* latched_ = nullptr;
  std::unique_ptr<DisplayServer> display_server_;
  PresentedWindow presented_;
  std::unique_ptr<EventWait> event_wait_;
  std::unique_ptr<MonitorLoop> monitor_;
};

// The run with the display server's first window: SDL starts in the intro's first wait.
int RunInFirstWindow(void (*program)(), std::unique_ptr<FirstWindow> first,
                     DisplayServerFactory make_display_server, SdlBringer bring_in_sdl, WindowStats& stats) {
  std::atomic<int> exit_code{-1};
  auto host = std::make_unique<WindowHost>();
  host->SetNoteName(error_name);
  InstallHost(host.get());
  ResetMachine();
  bool started = false;
  {
    FirstWindowServer server(std::move(first), make_display_server, bring_in_sdl, *host, stats);
    // Served in the waits from the start (nothing wakes a monitor thread, which SDL would do).
    host->ServeInWaits(&server);
    host->LatchInitialState();
    exit_code = RunTimedProgram(program);
    host->ServeInWaits(nullptr);
    started = server.Started();
    if (started) stats.Print(*host, *server.ShownBy());
  }
  InstallHost(nullptr);
  if (started) SDL_Quit();  // (else SDL may not even be loaded)
  FinishMirroredLine();
  return exit_code.load();
}

}  // namespace

int RunInWindow(void (*program)(), DisplayServerFactory make_display_server, DisplayServerCheck let_sdl_start,
                FirstWindowOpener open_first_window, SdlBringer bring_in_sdl) {
  // SIGINT and SIGTERM end the process at once, also while SDL starts up.
  InstallQuitHandlers(QuitAtOnce);
  WindowStats stats;

  // What the libraries beneath SDL say as they look for a display is held back, and shown only when a
  // display was found: without one, the line below is the only one.
  HoldStandardError();
  if (std::string why; let_sdl_start != nullptr && !let_sdl_start(why)) {
    ReleaseStandardError(false);
    std::fprintf(stderr, "%s: %s; to run without a window use: introtool record PROGRAM_FILE --out DIR\n",
                 error_name.c_str(), why.c_str());
    return 1;
  }
  // Where the display server opens the window itself, the first picture need not wait for SDL.
  if (open_first_window != nullptr) {
    if (std::unique_ptr<FirstWindow> first = open_first_window("quorvantis")) {
      ReleaseStandardError(true);
      return RunInFirstWindow(program, std::move(first), make_display_server, bring_in_sdl, stats);
    }
  }
  if (std::string why; !BroughtIn(bring_in_sdl, why)) {
    ReleaseStandardError(false);
    SayNoSdl(why);
    return 1;
  }
  SetWindowHints();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    ReleaseStandardError(false);
    if (NamedIn(SDL_GetHint(SDL_HINT_VIDEODRIVER), "kmsdrm")) {
      const std::string missing = WhyNoDrmDevice();
      if (!missing.empty()) SDL_SetError("SDL's kmsdrm video driver cannot start: %s", missing.c_str());
    }
    SayNoWindow("no display available");
    return 1;
  }
  // Without a display SDL falls back to a video driver that shows nothing (offscreen), where the intro
  // would run unseen until killed: such a driver only when SDL_VIDEODRIVER names it alone.
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool unseen = ShowsNothing(driver) && !NamedAlone(SDL_GetHint(SDL_HINT_VIDEODRIVER), driver);
  ReleaseStandardError(!unseen);
  if (unseen) {
    SDL_SetError(
        "only SDL's %s video driver, which shows nothing, started; name it alone in SDL_VIDEODRIVER "
        "to run unseen",
        driver);
    SayNoWindow("no display available");
    SDL_Quit();
    return 1;
  }
  std::unique_ptr<DisplayServer> display_server = make_display_server(driver);
  if (display_server == nullptr) display_server = MakeNullDisplayServer();
  if (const char* why = display_server->Unsupported(); why != nullptr) {
    SDL_SetError("%s", why);
    SayNoWindow("cannot open a window");
    SDL_Quit();
    return 1;
  }
  display_server->WatchConnection(DisplayLost);
  RegisterWakeEvent();
  const WindowSize size = OpeningSize();
  PresentedWindow presented = OpenPresentedWindow(size.w, size.h, *display_server);
  if (presented.window == nullptr) {
    SayNoWindow("cannot open a window");
    SDL_Quit();
    return 1;
  }
  SDL_Window* window = presented.window;
  SDL_SetWindowMinimumSize(window, std::min(320, size.w), std::min(240, size.h));
  SDL_StopTextInput();

  std::atomic<int> exit_code{-1};
  {
    const std::unique_ptr<EventWait> event_wait = display_server->CreateEventWait(window);
    auto host = std::make_unique<WindowHost>();
    host->SetNoteName(error_name);
    InstallHost(host.get());
    ResetMachine();
    host->LatchInitialState();
    MonitorLoop monitor(window, *presented.presenter, *host, event_wait.get(), stats);
    if (event_wait != nullptr) {
      // The intro runs on this thread and the window is served in its waits: one wake-up per refresh
      // shows the picture and goes on with the intro.
      host->ServeInWaits(&monitor);
      exit_code = RunTimedProgram(program);
      host->ServeInWaits(nullptr);
    } else {
      std::thread intro = StartIntroThread(program, exit_code);
      monitor.Run(exit_code);
      intro.join();
    }
    stats.Print(*host, *presented.presenter);
    InstallHost(nullptr);
  }
  presented.presenter.reset();
  SDL_DestroyWindow(window);
  SDL_Quit();
  FinishMirroredLine();
  return exit_code.load();
}
