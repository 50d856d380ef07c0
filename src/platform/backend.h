// The seam between the platform services and the host: a clock, a way to wait on it, the delivery of
// host input, and hooks through which a backend sees what the intro does. Two backends implement it:
// the SDL window (real monotonic clock) and the headless one (virtual clock) used by tests and recorder.
#pragma once

#include <cstdint>
#include <string_view>

class Backend {
 public:
  virtual ~Backend() = default;

  // Nanoseconds since the program started, on this backend's clock.
  virtual int64_t NowNs() = 0;
  // Returns once the clock has reached t_ns (at once if it has).
  virtual void WaitUntilNs(int64_t t_ns) = 0;
  // Moves host input into the key queue (PostKey / PostBreak).
  virtual void PumpInput() {}
  // TakeKey found the queue empty: block until a key has been posted.
  virtual void WaitForKey() = 0;

  // What the intro did, for timelines, recording and the window.
  virtual void OnVideoMode(uint8_t /*mode*/) {}
  virtual void OnDacIndexSet() {}
  virtual void OnDacEntryWritten() {}
  virtual void OnPause(uint16_t /*ms*/) {}
  virtual void OnPresent(uint32_t /*frame*/) {}
  virtual void OnKeyTaken(uint8_t /*code*/) {}
  virtual void OnText(int /*row*/, std::string_view /*text*/, bool /*line_break*/) {}
  virtual void OnExit(int /*code*/) {}
};

// The backend in use; the default one (before any is installed) is headless.
Backend& CurrentBackend();
void InstallBackend(Backend* backend);
