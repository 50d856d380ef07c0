// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor: waits for input or a new latched state, turns key presses into keys and window events
// into redraws, and shows the picture whenever it changed (a new latched state, a resize, the text
// cursor's blink). It either runs on a thread of its own (Run), woken by the intro thread, or serves the
// window in the intro's own waits (ServeUntil), showing what the intro latched as each wait begins. While the
// window cannot be seen (hidden, minimised, wholly covered) nothing is drawn or sent, and the intro thread
// does not wake the monitor; the first picture after it shows again is drawn whole from the latest state.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>

#include "hosts/sdl/display_server.h"
#include "hosts/sdl/event_wait.h"
#include "hosts/sdl/presenter.h"
#include "hosts/sdl/window_host.h"
#include "hosts/sdl/window_stats.h"

class MonitorLoop final : public WindowServer {
 public:
  // event_wait: the display server's wait on its connection, or nullptr to wait in SDL.
  // display_server: where it toggles the window's fullscreen itself (nullptr: SDL does).
  MonitorLoop(SDL_Window* window, Presenter& presenter, WindowHost& host, EventWait* event_wait,
              WindowStats& stats, DisplayServer* display_server = nullptr);

  // On the monitor's own thread: runs until exit_code is set (>= 0). Closing the window, Alt+F4 and
  // SDL's quit end the process at once instead, here and in ServeUntil.
  void Run(const std::atomic<int>& exit_code);
  // In the intro's waits, on its thread (needs the display server's event wait).
  void ServeUntil(int64_t until_ns, bool until_key) override;
  // Between the intro's waits, on its thread: what the display sent, handled, and a redraw if one is due.
  void ServeNow() override;
  // The state on show from now on, taken from the host before the monitor was there.
  void ShowState(const MonitorState* taken) { PutOnShow(taken); }

 private:
  // Waits up to timeout_ns for input (on the display itself when there is an event wait, else in SDL), then
  // handles what came.
  void HandleEvents(int64_t timeout_ns);
  void Handle(const SDL_Event& event);
  [[noreturn]] void Quit();
  void WindowEvent(const SDL_WindowEvent& event);
  // Whether any of the window can be seen; while none can, nothing is drawn or sent. On the way back
  // into sight, the next picture is drawn whole.
  bool Visible();
  // The state on show from now on, as TakeLatched gave it.
  void PutOnShow(const MonitorState* taken);
  // When the text cursor's blink next changes (the host's clock), or -1 when nothing blinks.
  int64_t NextBlinkNs(int64_t now_ns) const;
  // Draws and sends the picture when it changed (or the cursor blinked).
  void ShowIfChanged();

  SDL_Window* window_;
  Presenter& presenter_;
  WindowHost& host_;
  EventWait* event_wait_;
  WindowStats& stats_;
  DisplayServer* display_server_;
  bool fullscreen_ = false;
  bool dirty_ = false;
  bool first_shown_ = false;
  bool hidden_ = false;
  bool minimised_ = false;
  bool was_visible_ = true;
  const MonitorState* state_ = nullptr;  // the latched state on show
  MonitorState text_state_;              // in text mode: a copy of it with the cursor's blink phase
};
