// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor of SDL's window: waits for input or a new latched state, turns key presses into keys and
// window events into redraws, and shows the picture whenever it changed (a new latched state, a resize,
// the text cursor's blink). It either runs on a thread of its own (Run), woken by the intro thread, or
// serves the window in the intro's own waits (the desktop window's run mode, hosts/window/served_window.h)
// where the display server has a wait of its own on its connection.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>

#include "hosts/sdl/display_server.h"
#include "hosts/sdl/event_wait.h"
#include "hosts/sdl/presenter.h"
#include "hosts/window/served_window.h"
#include "hosts/window/window_host.h"
#include "hosts/window/window_stats.h"

class MonitorLoop final : public ServedWindow {
 public:
  // event_wait: the display server's wait on its connection, or nullptr to wait in SDL.
  MonitorLoop(SDL_Window* window, Presenter& presenter, WindowHost& host, EventWait* event_wait,
              WindowStats& stats);

  // On the monitor's own thread: runs until exit_code is set (>= 0). Closing the window, Alt+F4 and
  // SDL's quit end the process at once instead, here and in the intro's waits.
  void Run(const std::atomic<int>& exit_code);

 private:
  // Waits up to timeout_ns for input (on the display itself when there is an event wait, else in SDL),
  // then handles what came.
  void HandleEvents(int64_t timeout_ns) override;
  void HandleWaiting() override;
  void Present(const MonitorState& state) override { presenter_.Show(state); }
  void Invalidate() override { presenter_.Invalidate(); }
  bool Covered() const override { return presenter_.Covered(); }
  void FirstPictureShown() override;
  void Handle(const SDL_Event& event);
  [[noreturn]] void Quit();
  void WindowEvent(const SDL_WindowEvent& event);

  SDL_Window* window_;
  Presenter& presenter_;
  EventWait* event_wait_;
  bool fullscreen_ = false;
};
