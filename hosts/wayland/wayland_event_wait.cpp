// SPDX-License-Identifier: GPL-3.0-or-later
// The wait on the Wayland display connection itself (hosts/sdl/event_wait.h): the intro then runs on the
// window's thread and the window is served in its waits, as on X11. SDL's event pumping reads the
// connection; this wait only sleeps on it until it has something, or SDL's client library holds events
// it read already (while reading for the presenter's own queue, say).
#include <SDL_syswm.h>
#include <poll.h>

#include <algorithm>
#include <ctime>

#include "hosts/wayland/wayland_api.h"
#include "hosts/wayland/wayland_display_server.h"

namespace {

// SDL keeps some of its window bookkeeping (key repeat, deferred changes) to its event pumping: pump at
// least this often even when the display is silent.
constexpr uint64_t kPumpIntervalMs = 250;

class WaylandEventWait final : public EventWait {
 public:
  explicit WaylandEventWait(wl_display* display)
      : display_(display), display_fd_(wl_display_get_fd(display)), last_pump_ms_(SDL_GetTicks64()) {}

  void Wait(int64_t timeout_ns) override {
    if (PumpIfQueued()) return;
    const uint64_t since_pump = SDL_GetTicks64() - last_pump_ms_;
    const int64_t until_pump_ns =
        since_pump >= kPumpIntervalMs ? 0 : static_cast<int64_t>(kPumpIntervalMs - since_pump) * 1'000'000;
    wl_display_flush(display_);
    const bool input = Poll(true, std::min(timeout_ns, until_pump_ns));
    if (input || SDL_GetTicks64() - last_pump_ms_ >= kPumpIntervalMs) Pump();
  }

  void WaitNotOnDisplay(int64_t timeout_ns) override {
    if (PumpIfQueued()) return;
    Poll(false, timeout_ns);
    if (SDL_GetTicks64() - last_pump_ms_ >= kPumpIntervalMs) Pump();
  }

 private:
  void Pump() {
    SDL_PumpEvents();
    last_pump_ms_ = SDL_GetTicks64();
  }

  // Events already read into SDL's queue leave nothing on the connection to wake poll(): a read cannot
  // be prepared while they wait, and SDL's pumping takes them.
  bool PumpIfQueued() {
    if (wl_display_prepare_read(display_) != 0) {
      Pump();
      return true;
    }
    wl_display_cancel_read(display_);
    return false;
  }

  bool Poll(bool watch_display, int64_t timeout_ns) const {
    timeout_ns = std::max<int64_t>(timeout_ns, 0);
    const timespec timeout{static_cast<time_t>(timeout_ns / 1'000'000'000),
                           static_cast<long>(timeout_ns % 1'000'000'000)};
    pollfd fd = {display_fd_, POLLIN, 0};
    return ppoll(&fd, watch_display ? 1 : 0, &timeout, nullptr) > 0 && fd.revents != 0;
  }

  wl_display* display_;
  int display_fd_;
  uint64_t last_pump_ms_;
};

}  // namespace

std::unique_ptr<EventWait> CreateWaylandEventWait(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND ||
      info.info.wl.display == nullptr)
    return nullptr;
  return std::make_unique<WaylandEventWait>(info.info.wl.display);
}
