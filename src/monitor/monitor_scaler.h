// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor's scaler: the integer prescale and the linear fit to the output size made in one pass,
// from 32-bit pixels (ImageScaler) or straight from the graphics picture's colour indices, then redoing
// only what changed (IndexedScaler). One object for a host that shows both kinds of picture in one
// output: a Scale in between makes the next ScaleIndexed redo everything.
#pragma once

#include <cstdint>
#include <vector>

#include "monitor/image_scaler.h"
#include "monitor/indexed_scaler.h"
#include "monitor/picture_fit.h"

class MonitorScaler {
 public:
  // The image the prescale followed by a linear fit to dst_w x dst_h would give.
  void Scale(const uint32_t* src, int src_w, int src_h, uint32_t* dst, int dst_pitch, int dst_w, int dst_h) {
    indexed_.Invalidate();  // dst may be where ScaleIndexed's last result was
    image_.Scale(src, src_w, src_h, dst, dst_pitch, dst_w, dst_h);
  }

  // The same chain for the 320x200 graphics picture straight from its colour indices, each shown as
  // colours[index]; see IndexedScaler::Scale for what is redone and what `changed` receives.
  void ScaleIndexed(const uint8_t* src, const uint32_t* colours, uint32_t* dst, int dst_pitch, int dst_w,
                    int dst_h, std::vector<PictureRect>& changed) {
    indexed_.Scale(src, colours, dst, dst_pitch, dst_w, dst_h, changed);
  }
  // The next ScaleIndexed redoes everything (the output was overwritten or lost).
  void Invalidate() { indexed_.Invalidate(); }

 private:
  ImageScaler image_;
  IndexedScaler indexed_;
};
