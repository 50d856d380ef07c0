// SPDX-License-Identifier: GPL-3.0-or-later
// INTRO_WINDOW_STATS: one line of timing figures on standard error when the run ends.
#pragma once

#include <cstdint>

#include "hosts/sdl/presenter.h"
#include "hosts/sdl/window_host.h"

class WindowStats {
 public:
  WindowStats();

  // The monitor put a picture on the window (only the first one is noted).
  void PictureShown();
  // The same, for a picture the display server's first window showed before SDL's video started.
  void PictureShownBeforeSdl();
  // Writes the line, when asked for in the environment.
  void Print(const WindowHost& host, const Presenter& presenter) const;

 private:
  bool enabled_ = false;
  int64_t first_picture_ns_ = -1;  // since the process started
  int64_t first_picture_realtime_ns_ = 0;
  bool first_before_sdl_ = false;
};
