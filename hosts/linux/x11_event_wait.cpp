#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <ctime>

#include "hosts/sdl/sdl_event_wait.h"

namespace {

// SDL keeps some of its window bookkeeping (deferred focus changes, the screen saver) to its event
// pumping: pump at least this often even when the display is silent.
constexpr uint64_t kPumpIntervalMs = 250;

}  // namespace

SdlEventWait::SdlEventWait(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  // SDL has the X library loaded already; only look it up (the handle stays open as long as SDL's).
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  events_queued_ = reinterpret_cast<EventsQueued>(dlsym(xlib, "XEventsQueued"));
  const auto connection_number = reinterpret_cast<int (*)(void*)>(dlsym(xlib, "XConnectionNumber"));
  if (events_queued_ == nullptr || connection_number == nullptr || info.info.x11.display == nullptr) return;
  display_ = info.info.x11.display;
  last_pump_ms_ = SDL_GetTicks64();
  display_fd_ = connection_number(display_);
}

void SdlEventWait::Pump() {
  SDL_PumpEvents();
  last_pump_ms_ = SDL_GetTicks64();
}

bool SdlEventWait::PumpIfQueued(bool read) {
  // Events that the X library read already (while waiting for a reply, say) leave nothing on the
  // connection to wake poll(): look in its queue first (when asked, with one read attempt after sending
  // what is queued).
  if (events_queued_(display_, read ? QueuedAfterFlush : QueuedAlready) > 0) {
    Pump();
    return true;
  }
  return false;
}

bool SdlEventWait::Poll(bool watch_display, int64_t timeout_ns) {
  timeout_ns = std::max<int64_t>(timeout_ns, 0);
  const timespec timeout{static_cast<time_t>(timeout_ns / 1'000'000'000),
                         static_cast<long>(timeout_ns % 1'000'000'000)};
  pollfd fd = {display_fd_, POLLIN, 0};
  // With no descriptor ppoll is a plain sleep, as exact as the thread's timer slack allows.
  return ppoll(&fd, watch_display ? 1 : 0, &timeout, nullptr) > 0 && fd.revents != 0;
}

void SdlEventWait::WaitNotOnDisplay(int64_t timeout_ns) {
  if (!Active() || PumpIfQueued(false)) return;
  Poll(false, timeout_ns);
  if (SDL_GetTicks64() - last_pump_ms_ >= kPumpIntervalMs) Pump();
}

void SdlEventWait::Wait(int64_t timeout_ns) {
  if (!Active() || PumpIfQueued(true)) return;
  const uint64_t since_pump = SDL_GetTicks64() - last_pump_ms_;
  const int64_t until_pump_ns =
      since_pump >= kPumpIntervalMs ? 0 : static_cast<int64_t>(kPumpIntervalMs - since_pump) * 1'000'000;
  const bool input = Poll(true, std::min(timeout_ns, until_pump_ns));
  if (input || SDL_GetTicks64() - last_pump_ms_ >= kPumpIntervalMs) Pump();
}
