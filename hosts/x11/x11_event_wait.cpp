// SPDX-License-Identifier: GPL-3.0-or-later
// The wait on the X display connection itself (hosts/sdl/event_wait.h).
#include <SDL_syswm.h>
#include <poll.h>

#include <algorithm>
#include <ctime>

#include "hosts/x11/x11_display_server.h"
#include "hosts/x11/xlib_api.h"

namespace {

// SDL keeps some of its window bookkeeping (deferred focus changes, the screen saver) to its event
// pumping: pump at least this often even when the display is silent.
constexpr uint64_t kPumpIntervalMs = 250;

class X11EventWait final : public EventWait {
 public:
  explicit X11EventWait(Display* display)
      : display_(display), display_fd_(ConnectionNumber(display)), last_pump_ms_(SDL_GetTicks64()) {}

  void Wait(int64_t timeout_ns) override;
  void WaitNotOnDisplay(int64_t timeout_ns) override;

 private:
  void Pump();
  // Pumps when the X library holds events (after reading the connection, when read); true when it did.
  bool PumpIfQueued(bool read);
  // Waits on the display connection (when watch_display) for up to timeout_ns: whether it has input.
  bool Poll(bool watch_display, int64_t timeout_ns) const;

  Display* display_;
  int display_fd_;
  uint64_t last_pump_ms_;
};

void X11EventWait::Pump() {
  SDL_PumpEvents();
  last_pump_ms_ = SDL_GetTicks64();
}

bool X11EventWait::PumpIfQueued(bool read) {
  // The first window's maker connection (the window manager's close request) first.
  if (TakeFirstWindowMessages(read)) return true;
  // Events that the X library read already (while waiting for a reply, say) leave nothing on the
  // connection to wake poll(): look in its queue first (when asked, with one read attempt after sending
  // what is queued).
  if (XEventsQueued(display_, read ? QueuedAfterFlush : QueuedAlready) > 0) {
    Pump();
    return true;
  }
  return false;
}

bool X11EventWait::Poll(bool watch_display, int64_t timeout_ns) const {
  timeout_ns = std::max<int64_t>(timeout_ns, 0);
  const timespec timeout{static_cast<time_t>(timeout_ns / 1'000'000'000),
                         static_cast<long>(timeout_ns % 1'000'000'000)};
  // The display's connection, and the one that made the first window where it is open.
  pollfd fds[2] = {{display_fd_, POLLIN, 0}, {FirstWindowConnection(), POLLIN, 0}};
  const nfds_t count = !watch_display ? 0 : fds[1].fd >= 0 ? 2 : 1;
  // With no descriptor ppoll is a plain sleep, as exact as the thread's timer slack allows.
  if (ppoll(fds, count, &timeout, nullptr) <= 0) return false;
  if (count == 2 && fds[1].revents != 0 && TakeFirstWindowMessages(true)) return true;
  return fds[0].revents != 0;
}

void X11EventWait::WaitNotOnDisplay(int64_t timeout_ns) {
  if (PumpIfQueued(false)) return;
  Poll(false, timeout_ns);
  if (SDL_GetTicks64() - last_pump_ms_ >= kPumpIntervalMs) Pump();
}

void X11EventWait::Wait(int64_t timeout_ns) {
  if (PumpIfQueued(true)) return;
  const uint64_t since_pump = SDL_GetTicks64() - last_pump_ms_;
  const int64_t until_pump_ns =
      since_pump >= kPumpIntervalMs ? 0 : static_cast<int64_t>(kPumpIntervalMs - since_pump) * 1'000'000;
  const bool input = Poll(true, std::min(timeout_ns, until_pump_ns));
  if (input || SDL_GetTicks64() - last_pump_ms_ >= kPumpIntervalMs) Pump();
}

}  // namespace

std::unique_ptr<EventWait> CreateX11EventWait(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
      info.info.x11.display == nullptr)
    return nullptr;
  return std::make_unique<X11EventWait>(info.info.x11.display);
}
