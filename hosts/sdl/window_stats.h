// INTRO_WINDOW_STATS: one line of timing figures on standard error when the run ends.
#pragma once

#include <cstdint>

#include "hosts/sdl/presenter.h"
#include "hosts/sdl/window_host.h"

class WindowStats {
 public:
  WindowStats();

  // The monitor put a picture on the window at now_ns on the host's clock (only the first is noted).
  void PictureShown(int64_t now_ns);
  // Writes the line, when asked for in the environment.
  void Print(const WindowHost& host, const Presenter& presenter) const;

 private:
  bool enabled_ = false;
  int64_t first_picture_ns_ = -1;  // on the host's clock
  int64_t first_picture_realtime_ns_ = 0;
};
