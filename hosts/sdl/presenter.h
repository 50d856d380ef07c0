// SPDX-License-Identifier: GPL-3.0-or-later
// A way of putting the latched state on the window: drawing it at the window's size and sending what
// changed to the display. One class per way (the window surface, an SDL renderer, the system's own).
#pragma once

#include <cstdint>

#include "monitor/monitor_state.h"

struct SDL_SysWMmsg;

class Presenter {
 public:
  virtual ~Presenter() = default;

  // Draws the state at the window's current size and sends what changed; counts a picture shown
  // when anything was sent.
  virtual void Show(const MonitorState& state) = 0;
  // The next picture is drawn whole (the window was exposed, resized or changed its mode).
  virtual void Invalidate() = 0;
  // For the stats line: "the window surface", "the renderer", ...
  virtual const char* Name() const = 0;

  // Whether the presenter wants the display's own events (SDL_SYSWMEVENT) passed to SystemEvent.
  virtual bool WantsSystemEvents() const { return false; }
  virtual void SystemEvent(const SDL_SysWMmsg& /*message*/) {}
  // Whether a picture sent is not yet known to have been taken by the display. Its acknowledgement can
  // wait for the next picture, so the monitor need not wake for it while pictures keep coming.
  virtual bool AwaitingDisplay() const { return false; }
  // Reads what the display sent so far (without waiting) and takes the presenter's own acknowledgements
  // out of the event queue, so that they wake nothing and cost no event pumping.
  virtual void ReadAcknowledgements() {}
  // Whether the display says that none of the window can be seen (covered by other windows).
  virtual bool Covered() const { return false; }

  uint64_t Shown() const { return shown_; }

 protected:
  uint64_t shown_ = 0;
};
