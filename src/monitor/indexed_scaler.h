// SPDX-License-Identifier: GPL-3.0-or-later
// The scaler for the 320x200 graphics picture straight from its colour indices, redoing only what the
// picture changed since the previous call: each changed source row is built across the output once
// and copied to the other output rows that repeat it, and rows are blended only where a boundary
// between two source rows falls.
#pragma once

#include <cstdint>
#include <vector>

#include "monitor/picture_fit.h"
#include "monitor/scaler_taps.h"
#include "platform/display.h"

class IndexedScaler {
 public:
  // The picture, each index shown as colours[index], scaled as ImageScaler would scale it. When the
  // geometry, dst, dst_pitch and the colours are the same as in the previous call (and no Invalidate
  // came between), the output is assumed to hold that call's result and only the output pixels that
  // depend on a changed source pixel are written. The rectangles written (relative to dst) are appended
  // to `changed`: the whole dst_w x dst_h rectangle when everything was redone, nothing when the picture
  // is the same.
  void Scale(const uint8_t* src, const uint32_t* colours, uint32_t* dst, int dst_pitch, int dst_w, int dst_h,
             std::vector<PictureRect>& changed);
  // The next Scale redoes everything (the output was overwritten or lost).
  void Invalidate() { valid_ = false; }

 private:
  // The picture is compared in chunks of kChunkPixels source pixels.
  static constexpr int kChunkPixels = 16;
  static constexpr int kChunks = kScreenWidth / kChunkPixels;
  static_assert(kChunks <= 32);

  void Prepare(int dst_w, int dst_h);
  // Source row y's changed chunks (all of them when `everything`), remembered as shown.
  uint32_t FindChangedChunks(const uint8_t* row, int y, bool everything);
  // Source row y fitted across into its built row over the chunks in mask, and copied to the other
  // output rows that repeat it.
  void BuildRow(const uint8_t* row, const uint32_t* colours, int y, uint32_t mask);
  // Output columns [lo, hi) of a source row by the column groups, into every row that shows it.
  void FitGroups(const uint8_t* row, const uint32_t* colours, int lo, int hi);
  // Output row o, which blends two source rows, where either changed.
  void BlendChangedRow(const uint8_t* src, int o);
  // The output columns [lo, hi) that chunks [first, end) reach.
  void ColumnsOf(int first, int end, int& lo, int& hi) const {
    if (ordered_chunks_) {
      lo = chunk_first_column_[first];
      hi = chunk_end_column_[end - 1];
      return;
    }
    lo = dst_w_;
    hi = 0;
    for (int c = first; c < end; ++c) {
      lo = chunk_first_column_[c] < lo ? chunk_first_column_[c] : lo;
      hi = chunk_end_column_[c] > hi ? chunk_end_column_[c] : hi;
    }
  }
  // Where source row y fitted across is: its first plain copy in the output, or its row of the cache.
  uint32_t* BuiltRow(int y) const;
  void ReportBands(std::vector<PictureRect>& changed) const;

  // Geometry.
  int dst_w_ = 0, dst_h_ = 0;
  std::vector<ScaleTap> columns_;
  int whole_x_factor_ = 0;         // dst_w is this many times 320 (no blends across), else 0
  std::vector<uint32_t> scratch_;  // the row being built, dst_w pixels and kWideRun more
  // Otherwise the columns as runs: copies of one source pixel, or one blend of two.
  static constexpr int kWideRun = 8;
  std::vector<ScaleRun> runs_;
  std::vector<int> run_of_column_;  // the run that writes each output column
  // Or, where the processor has vector code, as groups of eight columns from each row's colours.
  std::vector<ColumnGroup> groups_;
  std::vector<uint32_t*> rows_out_, group_outs_;  // the rows that show the source row being built
  uint32_t row_colours_[kScreenWidth] = {};
  std::vector<ScaleTap> rows_;
  std::vector<int> blended_rows_;  // the output rows that mix two source rows
  int chunk_first_column_[kChunks] = {};
  int chunk_end_column_[kChunks] = {};
  bool ordered_chunks_ = false;  // then chunks [first, end) reach [first's first column, end - 1's end)
  // Per source row: the first output row that is a plain copy of it, or -1. When every source row has
  // one (direct_), source rows are built across straight into those output rows; otherwise into cache_.
  int primary_row_[kScreenHeight] = {};
  bool direct_ = false;
  // The other plain copies of source row y: copy_rows_[copy_begin_[y] .. copy_begin_[y + 1]); all of
  // them when not direct_.
  std::vector<int> copy_rows_;
  int copy_begin_[kScreenHeight + 1] = {};
  std::vector<uint32_t> cache_;  // kScreenHeight rows of dst_w pixels (unless direct_)

  // What the output holds.
  bool valid_ = false;
  uint32_t* dst_ = nullptr;
  int pitch_ = 0;
  uint8_t shown_pixels_[kScreenBytes] = {};
  uint32_t shown_colours_[kPaletteEntries] = {};
  uint32_t changed_chunks_[kScreenHeight] = {};  // of the call under way, per source row: bit c, chunk c
  int changed_lo_[kScreenHeight] = {};           // and the output columns [lo, hi) they reach
  int changed_hi_[kScreenHeight] = {};
};
