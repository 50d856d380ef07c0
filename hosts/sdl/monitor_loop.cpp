#include "hosts/sdl/monitor_loop.h"

#include <algorithm>
#include <cstdlib>

#include "hosts/sdl/desktop_os.h"
#include "hosts/sdl/sdl_keys.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/process.h"

namespace {

// How long the monitor leaves the display's acknowledgement of a picture for the next picture to take.
constexpr int kAcknowledgementWaitMs = 20;

// Milliseconds from now_ns until t_ns (rounded up, at least 1), on the host's clock.
int MsUntil(int64_t t_ns, int64_t now_ns) {
  return static_cast<int>(std::clamp<int64_t>((t_ns - now_ns + 999'999) / 1'000'000, 1, 1000));
}

// Milliseconds until the text cursor's blink next changes, from the host's clock.
int MsUntilNextBlink(int64_t now_ns) {
  const int64_t refresh = RetraceIndexAt(std::max<int64_t>(now_ns, 0));
  const int64_t next = (refresh / kCursorBlinkRefreshes + 1) * kCursorBlinkRefreshes;
  const int64_t wait_ns = RetraceStartNs(next) - now_ns;
  return static_cast<int>(std::clamp<int64_t>((wait_ns + 999'999) / 1'000'000, 1, 1000));
}

}  // namespace

void MonitorLoop::Quit() {
  stats_.Print(host_, presenter_);
  FinishMirroredLine();
  QuitProcess(kExitBreak);
}

void MonitorLoop::WindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE: Quit();
    case SDL_WINDOWEVENT_HIDDEN: hidden_ = true; break;
    case SDL_WINDOWEVENT_SHOWN: hidden_ = false; break;
    case SDL_WINDOWEVENT_MINIMIZED: minimised_ = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: minimised_ = false; break;
    default: break;
  }
  presenter_.Invalidate();
  dirty_ = true;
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
          presenter_.Invalidate();
          dirty_ = true;
          break;
        case KeyAction::kClose: Quit();
        case KeyAction::kIgnore: break;
      }
      if (press.action == KeyAction::kKey || press.action == KeyAction::kBreak) host_.KeyPosted();
      break;
    }
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      presenter_.Invalidate();
      dirty_ = true;
      break;
    default: break;
  }
}

void MonitorLoop::WaitForEvents(int timeout_ms) {
  SDL_Event event;
  if (event_wait_.Active()) {
    // One wait (which reads the display only when it has something), then what is queued. While the
    // display has yet to acknowledge the last picture, the next one will take that acknowledgement (and
    // any input that came with it): the wait is for the intro's wake-up only, for about a refresh.
    if (presenter_.AwaitingDisplay()) {
      event_wait_.WaitForWake(std::min(timeout_ms, kAcknowledgementWaitMs));
    } else {
      event_wait_.Wait(timeout_ms);
    }
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Handle(event);
    return;
  }
  // One wait (which reads the display connection), then what it queued, without reading it again.
  for (int got = SDL_WaitEventTimeout(&event, timeout_ms); got > 0;
       got = SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) {
    Handle(event);
  }
}

void MonitorLoop::Run(const std::atomic<int>& exit_code) {
  if (presenter_.WantsSystemEvents()) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  const MonitorState* state = nullptr;  // the latched state on show, as TakeLatched gave it
  MonitorState text_state;              // in text mode: a copy of it with the cursor's blink phase
  bool was_visible = true;
  // While the picture changes at every refresh, the monitor comes by itself at each refresh's start for
  // the state latched for it, and the intro thread need not wake it: timed_refresh is that refresh's
  // number, or -1 when the intro thread wakes the monitor.
  int64_t timed_refresh = -1;
  const auto untimed = [&] {
    timed_refresh = -1;
    host_.MonitorComesByItself(false);
  };
  while (exit_code.load() < 0) {
    const bool blinking = state != nullptr && state->mode != kModeGraphics && Visible();
    int timeout_ms = blinking ? MsUntilNextBlink(host_.NowNs()) : 1000;
    if (timed_refresh >= 0)
      timeout_ms = std::min(timeout_ms, MsUntil(RetraceStartNs(timed_refresh), host_.NowNs()));
    dirty_ = false;
    WaitForEvents(timeout_ms);
    const bool visible = Visible();
    host_.MonitorWatching(visible);
    if (!visible) {
      was_visible = false;
      untimed();
      continue;
    }
    if (!was_visible) {
      // Shown again: the latest state, drawn whole.
      was_visible = true;
      presenter_.Invalidate();
      dirty_ = true;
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
    }
    if (taken != nullptr) {
      state = taken;
      if (state->mode != kModeGraphics) {
        const bool lit = text_state.cursor_lit;
        text_state = *state;
        text_state.cursor_lit = lit;
      }
      dirty_ = true;
    }
    if (state == nullptr) continue;
    if (state->mode != kModeGraphics) {
      const bool lit = CursorLitAt(RetraceIndexAt(host_.NowNs()));
      if (lit != text_state.cursor_lit) dirty_ = true;
      text_state.cursor_lit = lit;
    }
    if (dirty_) {
      presenter_.Show(state->mode == kModeGraphics ? *state : text_state);
      stats_.PictureShown();
      if (!first_shown_) {
        first_shown_ = true;
        // Unless the user lets the screen saver run (SDL_VIDEO_ALLOW_SCREENSAVER=1).
        if (std::getenv(SDL_HINT_VIDEO_ALLOW_SCREENSAVER) == nullptr) {
          SDL_DisableScreenSaver();
        }
      }
    }
  }
}
