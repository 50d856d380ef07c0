// SPDX-License-Identifier: GPL-3.0-or-later
// The window's wait for input from the display, on the display server's connection itself, with a
// timeout to the nanosecond: the intro runs on the window's own thread and the window is served in the
// intro's waits, so that one wake-up per refresh both shows the picture and ends the intro's wait, and an
// idle window makes no calls on the display at all. A display server that has no such wait (or a
// connection that cannot be reached) gives none: the window then waits in SDL on a thread of its own.
#pragma once

#include <cstdint>

class EventWait {
 public:
  virtual ~EventWait() = default;

  // Returns when the display sent something, SDL's own bookkeeping is due (every 250 ms), or timeout_ns
  // passed; what the display sent is then in SDL's event queue (SDL_PeepEvents takes it without reading
  // the display again). The caller looks at its clock again: the wait may end before its timeout.
  virtual void Wait(int64_t timeout_ns) = 0;
  // The same, but the display connection is neither waited on nor read: only what the display's client
  // library has read already is taken (for a short wait with nothing of the display's that cannot wait
  // until it ends).
  virtual void WaitNotOnDisplay(int64_t timeout_ns) = 0;
};
