// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop window's one run mode, whatever shows it: the window is served in the intro's own waits,
// on the intro's thread. Each wait shows at once what the intro latched as it began (so that the frame
// loop's one wake-up per refresh both shows the picture and ends its wait), then handles what the display
// sends until the wait's end (or a key, for a wait for one), redrawing when the picture changed (a
// resize, an exposure, the text cursor's blink). While the window cannot be seen (hidden, minimised,
// wholly covered) nothing is drawn or sent; the first picture after it shows again is drawn whole from
// the latest state. A window class gives the display's side: its wait, its picture, its visibility.
#pragma once

#include <cstdint>

#include "hosts/window/window_host.h"
#include "hosts/window/window_stats.h"
#include "monitor/monitor_state.h"

class ServedWindow : public WindowServer {
 public:
  ServedWindow(WindowHost& host, WindowStats& stats) : host_(host), stats_(stats) {}

  void ServeUntil(int64_t until_ns, bool until_key) final;
  void ServeNow() final;
  // The state on show from now on, as WindowHost::TakeLatched gave it.
  void PutOnShow(const MonitorState* taken);

 protected:
  // Waits up to timeout_ns (on the host's clock) for what the display sends, then handles all of it.
  virtual void HandleEvents(int64_t timeout_ns) = 0;
  // Handles what the display sent so far, without waiting.
  virtual void HandleWaiting() = 0;
  // Draws the state at the window's size and sends what changed.
  virtual void Present(const MonitorState& state) = 0;
  // The next picture is drawn whole.
  virtual void Invalidate() = 0;
  // Whether the display says that none of the window can be seen (covered by other windows).
  virtual bool Covered() const { return false; }
  // Once, after the first picture was shown (the screen saver held off from then on, say).
  virtual void FirstPictureShown() {}

  // The window's state as its events tell it.
  void SetHidden(bool hidden) { hidden_ = hidden; }
  void SetMinimised(bool minimised) { minimised_ = minimised; }
  // Drawn whole at the next chance (exposed, resized, its mode changed).
  void Redraw() {
    Invalidate();
    dirty_ = true;
  }
  // Whether any of the window can be seen; on the way back into sight the next picture is drawn whole.
  bool Visible();
  // When the text cursor's blink next changes (the host's clock), or -1 when nothing blinks.
  int64_t NextBlinkNs(int64_t now_ns) const;
  // Draws and sends the picture when it changed (or the cursor blinked).
  void ShowIfChanged();

  WindowHost& host_;
  WindowStats& stats_;

 private:
  bool dirty_ = false;
  bool first_shown_ = false;
  bool hidden_ = false;
  bool minimised_ = false;
  bool was_visible_ = true;
  const MonitorState* state_ = nullptr;  // the latched state on show
  MonitorState text_state_;              // in text mode: a copy of it with the cursor's blink phase
};
