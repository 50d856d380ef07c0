// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/image_scaler.h"

#include <cstring>

#include "monitor/picture_fit.h"

// The stored sizes start at zero and Scale turns away sizes below one, so the first call always
// builds the tables; later calls rebuild them when any of the four sizes differs.
void ImageScaler::Prepare(int src_w, int src_h, int dst_w, int dst_h) {
  if (src_w == src_w_ && src_h == src_h_ && dst_w == dst_w_ && dst_h == dst_h_) return;
  const Prescale factors = ChoosePrescale(src_w, src_h, dst_w, dst_h);
  std::vector<ScaleTap> columns;
  BuildScaleTaps(src_w, factors.x_factor, dst_w, columns);
  BuildScaleRuns(columns, column_runs_, nullptr);
  BuildColumnGroups(columns, src_w, column_groups_);
  BuildScaleTaps(src_h, factors.y_factor, dst_h, rows_);
  // The groups write whole groups: past the end of a row, where the next row is built after it.
  row_cache_.assign(static_cast<size_t>(src_h) * dst_w + 8, 0);
  src_w_ = src_w;
  src_h_ = src_h;
  dst_w_ = dst_w;
  dst_h_ = dst_h;
}

void ImageScaler::Scale(const uint32_t* src, int src_w, int src_h, uint32_t* dst, int dst_pitch, int dst_w,
                        int dst_h) {
  if (src_w <= 0 || src_h <= 0 || dst_w <= 0 || dst_h <= 0) return;
  Prepare(src_w, src_h, dst_w, dst_h);
  // Rows must go top to bottom: with dst_w 3, a group of eight columns also writes the first five
  // pixels of the next row, which that row's own turn then replaces.
  for (int y = 0; y < src_h; ++y) {
    const uint32_t* in = src + static_cast<size_t>(y) * src_w;
    uint32_t* out = &row_cache_[static_cast<size_t>(y) * dst_w];
    if (!column_groups_.empty()) {
      FitColumnGroups(in, column_groups_.data(), static_cast<int>(column_groups_.size()), &out, 1);
      continue;
    }
    for (const ScaleRun& run : column_runs_) {
      // A weighted run gives one output pixel, whatever its count says.
      if (run.weight != 0) {
        *out++ = BlendPixels(in[run.first], in[run.first + 1], run.weight);
        continue;
      }
      const uint32_t pixel = in[run.first];
      for (int k = 0; k < run.count; ++k) *out++ = pixel;
    }
  }
  for (int y = 0; y < dst_h; ++y) {
    const ScaleTap& tap = rows_[static_cast<size_t>(y)];
    // dst_pitch counts pixels, not bytes: at a pitch of 400, row 2 starts 800 pixels, or 3200
    // bytes, into dst.
    uint32_t* out = dst + static_cast<size_t>(y) * dst_pitch;
    const uint32_t* first = &row_cache_[static_cast<size_t>(tap.first) * dst_w];
    // At weight zero tap.second is not read.
    if (tap.weight == 0) {
      std::memcpy(out, first, sizeof(uint32_t) * dst_w);
      continue;
    }
    BlendRows(first, &row_cache_[static_cast<size_t>(tap.second) * dst_w], out, dst_w, tap.weight);
  }
}
