// SPDX-License-Identifier: GPL-3.0-or-later
// The scaler for 32-bit pictures of any size (the text screen, the recorder's frames): the integer
// prescale and the linear fit to the output size in one pass.
#pragma once

#include <cstdint>
#include <vector>

#include "monitor/scaler_taps.h"

class ImageScaler {
 public:
  // The image the prescale followed by a linear fit to dst_w x dst_h would give: each source row fitted
  // across once, each output row a copy of one of them or a blend of two. Keeps its tables between
  // calls of the same geometry.
  void Scale(const uint32_t* src, int src_w, int src_h, uint32_t* dst, int dst_pitch, int dst_w, int dst_h);

 private:
  void Prepare(int src_w, int src_h, int dst_w, int dst_h);

  int src_w_ = 0, src_h_ = 0, dst_w_ = 0, dst_h_ = 0;
  std::vector<ScaleRun> column_runs_;
  std::vector<ColumnGroup> column_groups_;  // the same as groups, when the vector code is there
  std::vector<ScaleTap> rows_;
  std::vector<uint32_t> row_cache_;  // src_h rows of dst_w pixels (and 8 more): each source row fitted across
};
