// The monitor's wait for something to do: input from the display, or the intro thread's wake-up. On
// X11 the wait is one poll() on the display connection and a counter of our own, so that a new picture
// costs a write and a read of that counter instead of a message through the display server, and an
// idle window makes no calls on the display at all. Elsewhere (or when the connection cannot be
// reached) the monitor waits in SDL as before. The wait is the operating system's: hosts/linux has the
// X11 one, hosts/windows one that is never active.
#pragma once

#include <SDL.h>

#include <cstdint>

class SdlEventWait {
 public:
  explicit SdlEventWait(SDL_Window* window);
  ~SdlEventWait();
  SdlEventWait(const SdlEventWait&) = delete;
  SdlEventWait& operator=(const SdlEventWait&) = delete;

  // Whether the wait runs on the display connection; when false the caller waits in SDL.
  bool Active() const { return wake_fd_ >= 0; }
  // The counter to add to (write 8 bytes) to end a Wait early; -1 when not active.
  int WakeFd() const { return wake_fd_; }
  // Ends the Wait in progress, or the next one, early (from any thread).
  void Wake();

  // Returns when the display sent something, a wake-up came, or timeout_ms passed; what the display
  // sent is then in SDL's event queue (SDL_PeepEvents takes it without reading the display again).
  void Wait(int timeout_ms);
  // The same, but the display connection is not waited on: only what it sent already is taken (for a
  // short wait that a wake-up is expected to end, with nothing of the display's that cannot wait).
  void WaitForWake(int timeout_ms);

 private:
  using EventsQueued = int (*)(void* display, int mode);
  void Pump();
  // Pumps when the X library holds events already or one is due; true when it did.
  bool PumpIfQueued();

  void* display_ = nullptr;
  int display_fd_ = -1;
  int wake_fd_ = -1;
  EventsQueued events_queued_ = nullptr;
  uint64_t last_pump_ms_ = 0;
};
