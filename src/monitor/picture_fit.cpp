// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/picture_fit.h"

#include <algorithm>
#include <cstring>

// Computes where the 4:3 picture goes, how often to repeat its pixels, and the repeated image
// itself.
PictureRect FitPicture(int out_w, int out_h) {
  if (out_w <= 0 || out_h <= 0) return {};
  // 1920x1080 gives h = 1080, w = 1440, x = 240; in 1000x1000 the width limits h to 750.
  int h = static_cast<int>(std::min<int64_t>(out_h, int64_t{out_w} * 3 / 4));
  int w = static_cast<int>(int64_t{h} * 4 / 3);
  return PictureRect{(out_w - w) / 2, (out_h - h) / 2, w, h};
}

Prescale ChoosePrescale(int src_w, int src_h, int target_w, int target_h) {
  const auto factor = [](int src, int target) {
    // Rounds up: 320 to 1440 gives 1759 / 320 = 5; an empty source gives 1, avoiding division by
    // zero.
    return src <= 0 || target <= src ? 1 : (target + src - 1) / src;
  };
  return Prescale{factor(src_w, target_w), factor(src_h, target_h)};
}

void PrescaleImage(const uint32_t* src, int src_w, int src_h, Prescale factors, uint32_t* dst,
                   int dst_pitch) {
  const int out_w = src_w * factors.x_factor;
  for (int y = 0; y < src_h; ++y) {
    uint32_t* first_line = dst + static_cast<size_t>(y) * factors.y_factor * dst_pitch;
    const uint32_t* in = src + static_cast<size_t>(y) * src_w;
    uint32_t* out = first_line;
    for (int x = 0; x < src_w; ++x) {
      for (int k = 0; k < factors.x_factor; ++k) *out++ = in[x];
    }
    // The block's first line is complete by now, so the others are copies; dst_pitch must be at
    // least out_w.
    for (int k = 1; k < factors.y_factor; ++k) {
      std::memcpy(first_line + static_cast<size_t>(k) * dst_pitch, first_line, sizeof(uint32_t) * out_w);
    }
  }
}
