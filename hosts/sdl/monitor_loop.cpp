// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/sdl/monitor_loop.h"

#include <algorithm>
#include <cstdlib>

#include "hosts/os/os_services.h"
#include "hosts/sdl/sdl_keys.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/process.h"

namespace {

// How long the monitor leaves the display's acknowledgement of a picture for the next picture to take.
constexpr int64_t kAcknowledgementWaitNs = 20'000'000;

}  // namespace

MonitorLoop::MonitorLoop(SDL_Window* window, Presenter& presenter, WindowHost& host, EventWait* event_wait,
                         WindowStats& stats)
    : ServedWindow(host, stats), window_(window), presenter_(presenter), event_wait_(event_wait) {
  if (presenter_.WantsSystemEvents()) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void MonitorLoop::Quit() {
  stats_.Print(host_, presenter_.Name(), presenter_.Shown());
  FinishMirroredLine();
  QuitProcess(kExitBreak);
}

void MonitorLoop::WindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE: Quit();
    case SDL_WINDOWEVENT_HIDDEN: SetHidden(true); break;
    case SDL_WINDOWEVENT_SHOWN: SetHidden(false); break;
    case SDL_WINDOWEVENT_MINIMIZED: SetMinimised(true); break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: SetMinimised(false); break;
    default: break;
  }
  Redraw();
}

void MonitorLoop::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: Quit();
    case SDL_WINDOWEVENT: WindowEvent(event.window); break;
    case SDL_SYSWMEVENT:
      if (event.syswm.msg != nullptr) presenter_.SystemEvent(*event.syswm.msg);
      break;
    case SDL_KEYDOWN: {
      const KeyPress press = TranslateKeyDown(event.key.keysym, event.key.repeat != 0);
      switch (press.action) {
        case KeyAction::kKey: PostKey(press.ch, press.scan); break;
        case KeyAction::kBreak: PostBreak(); break;
        case KeyAction::kToggleFullscreen:
          fullscreen_ = !fullscreen_;
          SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
          Redraw();
          break;
        case KeyAction::kClose: Quit();
        case KeyAction::kIgnore: break;
      }
      if (press.action == KeyAction::kKey || press.action == KeyAction::kBreak) host_.KeyPosted();
      break;
    }
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: Redraw(); break;
    default: break;
  }
}

void MonitorLoop::HandleEvents(int64_t timeout_ns) {
  SDL_Event event;
  if (event_wait_ != nullptr) {
    // One wait (which reads the display only when it has something), then what is queued. While the
    // display has yet to acknowledge the last picture, the next one will take that acknowledgement (and
    // any input that came with it): a wait of about a refresh is not on the display and reads nothing.
    // A longer one reads what the display sent first, and waits on it once the acknowledgement is in.
    if (presenter_.AwaitingDisplay() && timeout_ns <= kAcknowledgementWaitNs) {
      event_wait_->WaitNotOnDisplay(timeout_ns);
    } else {
      presenter_.ReadAcknowledgements();
      if (presenter_.AwaitingDisplay()) {
        event_wait_->WaitNotOnDisplay(std::min(timeout_ns, kAcknowledgementWaitNs));
      } else {
        event_wait_->Wait(timeout_ns);
      }
    }
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Handle(event);
    return;
  }
  // One wait (which reads the display connection), then what it queued, without reading it again.
  const int timeout_ms = static_cast<int>(std::clamp<int64_t>((timeout_ns + 999'999) / 1'000'000, 1, 1000));
  for (int got = SDL_WaitEventTimeout(&event, timeout_ms); got > 0;
       got = SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) {
    Handle(event);
  }
}

void MonitorLoop::Run(const std::atomic<int>& exit_code) {
  // While the picture changes at every refresh, the monitor comes by itself at each refresh's start for
  // the state latched for it, and the intro thread need not wake it: timed_refresh is that refresh's
  // number, or -1 when the intro thread wakes the monitor.
  int64_t timed_refresh = -1;
  const auto untimed = [&] {
    timed_refresh = -1;
    host_.MonitorComesByItself(false);
  };
  while (exit_code.load() < 0) {
    const int64_t now = host_.NowNs();
    int64_t wake = now + 1'000'000'000;
    if (const int64_t blink = NextBlinkNs(now); blink >= 0) wake = std::min(wake, blink);
    if (timed_refresh >= 0) wake = std::min(wake, RetraceStartNs(timed_refresh));
    HandleEvents(wake - now);
    const bool visible = Visible();
    host_.MonitorWatching(visible);
    if (!visible) {
      untimed();
      continue;
    }
    const MonitorState* taken = host_.TakeLatched();
    const int64_t refresh = RetraceIndexAt(std::max<int64_t>(host_.NowNs(), 0));
    if (taken == nullptr && timed_refresh >= 0 && refresh >= timed_refresh) {
      // Nothing new at this refresh: the intro thread wakes the monitor again, and what it latched
      // meanwhile (waking nobody) is taken now.
      untimed();
      taken = host_.TakeLatched();
    }
    if (taken != nullptr) {
      timed_refresh = refresh + 1;
      host_.MonitorComesByItself(true);
      PutOnShow(taken);
    }
    ShowIfChanged();
  }
}

void MonitorLoop::HandleWaiting() {
  // The display's acknowledgements are read first, so that the wait below reads the connection itself.
  presenter_.ReadAcknowledgements();
  if (event_wait_ != nullptr) {
    event_wait_->Wait(0);
  } else {
    SDL_PumpEvents();
  }
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Handle(event);
}

void MonitorLoop::FirstPictureShown() {
  // Unless the user lets the screen saver run (SDL_VIDEO_ALLOW_SCREENSAVER=1).
  if (std::getenv(SDL_HINT_VIDEO_ALLOW_SCREENSAVER) == nullptr) SDL_DisableScreenSaver();
}
