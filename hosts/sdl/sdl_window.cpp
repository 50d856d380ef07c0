// SPDX-License-Identifier: GPL-3.0-or-later
// The window on SDL. The intro runs against a monotonic clock, waiting to absolute deadlines; the monitor
// shows the adapter state that the intro latches as it waits, and turns keyboard events into keys. Where
// the display server has a wait on its connection (Windows, Wayland), both run on the main thread: the
// intro's waits are where the window is served (hosts/window/served_window.h). Elsewhere the intro has a
// thread of its own and the main thread is the monitor, woken when the intro latched something new. Nothing
// the intro calls waits for the host's vsync, and the monitor draws only when the picture changed (a new
// latched state, a resize, the text cursor's blink).
#include "hosts/sdl/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "hosts/os/os_services.h"
#include "hosts/sdl/display_server.h"
#include "hosts/sdl/monitor_loop.h"
#include "hosts/sdl/present_choice.h"
#include "hosts/window/intro_thread.h"
#include "hosts/window/window_host.h"
#include "hosts/window/window_run.h"
#include "hosts/window/window_stats.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/process.h"

namespace {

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

void SayNoWindow(const char* what) { ::SayNoWindow(what, SDL_GetError()); }

// The monitor thread's wake-up: an SDL event of our own.
Uint32 wake_event = 0;
void PushWakeEvent() {
  SDL_Event event{};
  event.type = wake_event;
  SDL_PushEvent(&event);
}
void RegisterWakeEvent() {
  wake_event = SDL_RegisterEvents(1);
  SetMonitorWake(PushWakeEvent);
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

WindowSize OpeningSize() {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    return DefaultWindowSize(usable.w, usable.h);
  }
  return WindowSize{1280, 960};
}

}  // namespace

namespace {}  // namespace

int RunInWindow(void (*program)(), DisplayServerFactory make_display_server,
                DisplayServerCheck let_sdl_start) {
  // SIGINT and SIGTERM end the process at once, also while SDL starts up.
  InstallQuitHandlers(QuitAtOnce);
  WindowStats stats;

  // What the libraries beneath SDL say as they look for a display is held back, and shown only when a
  // display was found: without one, the line below is the only one.
  HoldStandardError();
  if (std::string why; let_sdl_start != nullptr && !let_sdl_start(why)) {
    ReleaseStandardError(false);
    std::fprintf(stderr, "%s: %s; to run without a window use: introtool record PROGRAM_FILE --out DIR\n",
                 ErrorName(), why.c_str());
    return 1;
  }
  SetWindowHints();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    ReleaseStandardError(false);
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
    host->SetNoteName(ErrorName());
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
    stats.Print(*host, presented.presenter->Name(), presented.presenter->Shown());
    InstallHost(nullptr);
  }
  presented.presenter.reset();
  SDL_DestroyWindow(window);
  SDL_Quit();
  FinishMirroredLine();
  return exit_code.load();
}
