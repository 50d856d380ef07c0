#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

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
  display_fd_ = connection_number(display_);
  if (display_fd_ < 0) return;
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  last_pump_ms_ = SDL_GetTicks64();
}

SdlEventWait::~SdlEventWait() {
  if (wake_fd_ >= 0) close(wake_fd_);
}

void SdlEventWait::Wake() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof one);
}

void SdlEventWait::Pump() {
  SDL_PumpEvents();
  last_pump_ms_ = SDL_GetTicks64();
}

bool SdlEventWait::PumpIfQueued() {
  // Events that the X library read already (while waiting for a reply, say) leave nothing on the
  // connection to wake poll(): look in its queue first (one read attempt, after sending what is queued).
  if (events_queued_(display_, QueuedAfterFlush) > 0) {
    Pump();
    return true;
  }
  return false;
}

void SdlEventWait::WaitForWake(int timeout_ms) {
  if (!Active() || PumpIfQueued()) return;
  pollfd fd = {wake_fd_, POLLIN, 0};
  if (poll(&fd, 1, std::max(0, timeout_ms)) > 0 && (fd.revents & POLLIN) != 0) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(wake_fd_, &count, sizeof count);
  }
  if (SDL_GetTicks64() - last_pump_ms_ >= kPumpIntervalMs) Pump();
}

void SdlEventWait::Wait(int timeout_ms) {
  if (!Active() || PumpIfQueued()) return;
  const uint64_t since_pump = SDL_GetTicks64() - last_pump_ms_;
  const int until_pump = since_pump >= kPumpIntervalMs ? 0 : static_cast<int>(kPumpIntervalMs - since_pump);
  pollfd fds[2] = {{display_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  const int ready = poll(fds, 2, std::max(0, std::min(timeout_ms, until_pump)));
  if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(wake_fd_, &count, sizeof count);
  }
  if ((ready > 0 && fds[0].revents != 0) || SDL_GetTicks64() - last_pump_ms_ >= kPumpIntervalMs) Pump();
}
