// SPDX-License-Identifier: GPL-3.0-or-later
// The picture drawn letter-boxed into a 32-bit output of any size (a window surface, a shared-memory
// image), redoing and reporting only what changed since the last picture drawn there.
#pragma once

#include <cstdint>
#include <vector>

#include "monitor/monitor_colours.h"
#include "monitor/monitor_scaler.h"
#include "monitor/monitor_state.h"
#include "monitor/picture_fit.h"

// Pixels of 32 bits as 0xAARRGGBB (an output that ignores the top byte takes them too).
struct Canvas {
  uint32_t* pixels = nullptr;
  int pitch = 0;  // in pixels
  int w = 0;
  int h = 0;
  bool operator==(const Canvas&) const = default;
};

class MonitorPainter {
 public:
  // Draws the state centred at 4:3 with black bars around it. The whole canvas is drawn the first
  // time, after Invalidate and whenever the canvas is another one; after that the canvas is assumed to
  // hold the last picture, and only what differs from it is drawn. Appends the rectangles drawn (canvas
  // coordinates) to `changed`: the whole canvas when everything was, nothing for the same picture.
  void Paint(const MonitorState& state, const Canvas& canvas, std::vector<PictureRect>& changed);
  // The canvas lost what it held: the next Paint draws everything.
  void Invalidate() { whole_ = true; }

 private:
  MonitorScaler scaler_;
  std::vector<uint32_t> argb_;
  uint32_t colours_[kPaletteEntries] = {};
  std::vector<PictureRect> picture_changed_;
  bool whole_ = true;
  Canvas last_;
};
