// The scaler: the integer prescale and the linear fit to the output size made in one pass, from 32-bit
// pixels or straight from the graphics picture's colour indices (then redoing only what changed).
#pragma once

#include <cstdint>
#include <vector>

#include "monitor/picture_fit.h"
#include "platform/display.h"

// The whole chain at the output size: the image the prescale followed by a linear fit to dst_w x dst_h
// would give, made in one pass (rows that come from one source row are computed once and copied).
// Keeps its tables between calls of the same geometry.
class MonitorScaler {
 public:
  void Scale(const uint32_t* src, int src_w, int src_h, uint32_t* dst, int dst_pitch, int dst_w, int dst_h);

  // The same chain for the 320x200 graphics picture straight from its colour indices, each shown as
  // colours[index]. Only what the picture changed since the previous call is redone: when the geometry,
  // dst, dst_pitch and the colours are the same as then (and no Scale or Invalidate came between), the
  // output is assumed to hold that call's result and only the output pixels that depend on a changed
  // source pixel are written. The rectangles written (relative to dst) are appended to `changed`; the
  // whole dst_w x dst_h rectangle when everything was redone, nothing when the picture is the same.
  void ScaleIndexed(const uint8_t* src, const uint32_t* colours, uint32_t* dst, int dst_pitch, int dst_w,
                    int dst_h, std::vector<PictureRect>& changed);
  // The next ScaleIndexed redoes everything (the output was overwritten or lost).
  void Invalidate() { indexed_valid_ = false; }

 private:
  struct Tap {
    int first = 0;        // source index
    int second = 0;       // source index
    uint32_t weight = 0;  // of `second`, 0..256
  };
  // Across a row: `count` copies of source pixel `first`, or (weight > 0) one blend of it with the next.
  struct Run {
    int first = 0;
    int count = 0;
    uint32_t weight = 0;
  };
  static void BuildTaps(int src, int factor, int dst, std::vector<Tap>& taps);
  // The columns' taps as runs; run_of_column (when given) gets the run that writes each output column.
  static void BuildRuns(const std::vector<Tap>& columns, std::vector<Run>& runs,
                        std::vector<int>* run_of_column);

  int src_w_ = 0, src_h_ = 0, dst_w_ = 0, dst_h_ = 0;
  std::vector<Run> column_runs_;
  std::vector<Tap> rows_;
  std::vector<uint32_t> row_cache_;  // src_h rows of dst_w pixels: each source row fitted across

  // ScaleIndexed's own state. The picture is compared in chunks of kChunkPixels source pixels; each
  // chunk's output columns are [chunk_first_column_, chunk_end_column_).
  static constexpr int kChunkPixels = 16;
  static constexpr int kChunks = kScreenWidth / kChunkPixels;
  bool indexed_valid_ = false;
  int indexed_w_ = 0, indexed_h_ = 0, indexed_pitch_ = 0;
  const uint32_t* indexed_dst_ = nullptr;
  std::vector<Tap> indexed_columns_;
  std::vector<Run> indexed_runs_;   // the columns as runs, as column_runs_
  std::vector<int> run_of_column_;  // the run that writes each output column
  int whole_x_factor_ = 0;          // dst_w is this many times 320 (no blends across), else 0
  std::vector<Tap> indexed_rows_;
  int chunk_first_column_[kChunks] = {};
  int chunk_end_column_[kChunks] = {};
  uint8_t shown_pixels_[kScreenBytes] = {};
  uint32_t shown_colours_[kPaletteEntries] = {};
  uint64_t changed_chunks_[kScreenHeight] = {};  // per source row, bit c: chunk c changed
  std::vector<uint32_t> indexed_cache_;          // kScreenHeight rows of indexed_w_ pixels (unless direct)
  // Per source row: the first output row that is a plain copy of it, or -1. When every source row has
  // one (direct_), source rows are fitted across straight into those output rows, and the other rows
  // are copied or blended from them; otherwise through indexed_cache_.
  int primary_row_[kScreenHeight] = {};
  bool direct_ = false;
  // When direct_: the other plain copies of each source row (up to kMaxCopies), written with the primary
  // row as each source row is fitted across, instead of copied from it afterwards; and per output row,
  // whether it is one of them.
  static constexpr int kMaxCopies = 8;
  int copy_rows_[kScreenHeight][kMaxCopies] = {};
  int copy_count_[kScreenHeight] = {};
  std::vector<uint8_t> written_with_primary_;
};
