// SPDX-License-Identifier: GPL-3.0-or-later
// INTRO_WINDOW_STATS: one line of timing figures on standard error when the run ends.
#pragma once

#include <cstdint>

#include "hosts/window/window_host.h"

class WindowStats {
 public:
  WindowStats();

  // The window showed a picture (only the first one is noted).
  void PictureShown();
  // Writes the line, when asked for in the environment: the frames the intro presented, the pictures
  // the window showed (shown) and how (presenter, "the window surface", "X11 shared memory", ...).
  void Print(const WindowHost& host, const char* presenter, uint64_t shown) const;

 private:
  bool enabled_ = false;
  int64_t first_picture_ns_ = -1;  // since the process started
  int64_t first_picture_realtime_ns_ = 0;
};
