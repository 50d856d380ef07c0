// The monitor thread's loop: waits for input or a new latched state, turns key presses into keys and
// window events into redraws, and shows the picture whenever it changed (a new latched state, a resize,
// the text cursor's blink). While the window cannot be seen (hidden, minimised, wholly covered) nothing is
// drawn or sent, and the intro thread does not wake the monitor; the first picture after it shows again
// is drawn whole from the latest state.
#pragma once

#include <SDL.h>

#include <atomic>

#include "hosts/sdl/presenter.h"
#include "hosts/sdl/sdl_event_wait.h"
#include "hosts/sdl/window_host.h"
#include "hosts/sdl/window_stats.h"

class MonitorLoop {
 public:
  MonitorLoop(SDL_Window* window, Presenter& presenter, WindowHost& host, SdlEventWait& event_wait,
              WindowStats& stats)
      : window_(window), presenter_(presenter), host_(host), event_wait_(event_wait), stats_(stats) {}

  // Runs until exit_code is set (>= 0). Closing the window, Alt+F4 and SDL's quit end the process
  // at once instead.
  void Run(const std::atomic<int>& exit_code);

 private:
  void Handle(const SDL_Event& event);
  void WaitForEvents(int timeout_ms);
  [[noreturn]] void Quit();
  void WindowEvent(const SDL_WindowEvent& event);
  // Whether any of the window can be seen; while none can, nothing is drawn or sent.
  bool Visible() const { return !hidden_ && !minimised_ && !presenter_.Covered(); }

  SDL_Window* window_;
  Presenter& presenter_;
  WindowHost& host_;
  SdlEventWait& event_wait_;
  WindowStats& stats_;
  bool fullscreen_ = false;
  bool dirty_ = false;
  bool first_shown_ = false;
  bool hidden_ = false;
  bool minimised_ = false;
};
