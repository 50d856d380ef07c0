// The window's wait for input from the display. On X11 the wait is a poll() on the display connection
// itself, with a timeout to the nanosecond: the intro runs on the window's own thread and the window is
// served in the intro's waits, so that one wake-up per refresh both shows the picture and ends the
// intro's wait, and an idle window makes no calls on the display at all. Elsewhere (or when the
// connection cannot be reached) the wait is not active: the window waits in SDL on a thread of its own.
// The wait is the operating system's: hosts/linux has the X11 one, hosts/windows one that is never active.
#pragma once

#include <SDL.h>

#include <cstdint>

class SdlEventWait {
 public:
  explicit SdlEventWait(SDL_Window* window);
  SdlEventWait(const SdlEventWait&) = delete;
  SdlEventWait& operator=(const SdlEventWait&) = delete;

  // Whether the wait runs on the display connection; when false the caller waits in SDL.
  bool Active() const { return display_fd_ >= 0; }

  // Returns when the display sent something, SDL's own bookkeeping is due (every 250 ms), or timeout_ns
  // passed; what the display sent is then in SDL's event queue (SDL_PeepEvents takes it without reading
  // the display again). The caller looks at its clock again: the wait may end before its timeout.
  void Wait(int64_t timeout_ns);
  // The same, but the display connection is neither waited on nor read: only what the X library has
  // read already is taken (for a short wait with nothing of the display's that cannot wait until it
  // ends).
  void WaitNotOnDisplay(int64_t timeout_ns);

 private:
  using EventsQueued = int (*)(void* display, int mode);
  void Pump();
  // Pumps when the X library holds events (after reading the connection, when read); true when it did.
  bool PumpIfQueued(bool read);
  // Waits on the display connection (when watch_display) for up to timeout_ns: whether it has input.
  bool Poll(bool watch_display, int64_t timeout_ns);

  void* display_ = nullptr;
  int display_fd_ = -1;
  EventsQueued events_queued_ = nullptr;
  uint64_t last_pump_ms_ = 0;
};
