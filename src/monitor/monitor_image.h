// What the monitor shows: a copy of the adapter's visible state, its conversion to RGB pixels, and the
// geometry of showing it at 4:3 in a window of any size (integer nearest-neighbour prescale, then a
// linear fit, letter-boxed).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/display.h"

struct MonitorState {
  uint8_t mode = kModeText;
  uint8_t pixels[kScreenBytes] = {};
  DacPalette palette{};
  TextCell text[kTextRows * kTextColumns] = {};
  int cursor_column = 0;
  int cursor_row = 0;
  // Text mode only: whether the blinking cursor is in its lit half (see CursorLitAt).
  bool cursor_lit = false;
};

// Copies the adapter's current visible state (cursor_lit is left as it was).
void CaptureMonitorState(MonitorState& state);
// True when the two states put the same picture on the monitor (cursor_lit aside): graphics compares
// pixels and palette, text compares the cells and the cursor position.
bool SamePicture(const MonitorState& a, const MonitorState& b);

inline constexpr int kTextImageWidth = 720;   // 80 cells of 9 dots
inline constexpr int kTextImageHeight = 400;  // 25 cells of 16 lines
// The text-mode cursor: cell lines 13 and 14, lit for 8 refreshes, dark for the next 8.
inline constexpr int kCursorFirstLine = 13;
inline constexpr int kCursorLastLine = 14;
inline constexpr int64_t kCursorBlinkRefreshes = 8;
constexpr bool CursorLitAt(int64_t refresh_index) { return (refresh_index / kCursorBlinkRefreshes) % 2 == 0; }

// Renders the state as 0xAARRGGBB pixels: 320x200 in graphics mode, 720x400 in text mode (with the
// cursor when cursor_lit). 6-bit components are widened as (v << 2) | (v >> 4).
void RenderMonitorImage(const MonitorState& state, std::vector<uint32_t>& argb, int& width, int& height);

inline uint8_t WidenDacComponent(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }
// The 256 DAC entries as the 0xAARRGGBB pixels RenderMonitorImage gives them.
void PaletteToArgb(const DacPalette& palette, uint32_t colours[kPaletteEntries]);

// Where the picture goes in an output of out_w x out_h pixels: the largest 4:3 rectangle, centred.
struct PictureRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const PictureRect&) const = default;
};
PictureRect FitPicture(int out_w, int out_h);

// The integer nearest-neighbour prescale for showing a src_w x src_h image in a target_w x target_h
// rectangle: the smallest factors that reach the target on each axis, so that the linear fit after
// it only ever shrinks and blends at most one output pixel at each source pixel's edge.
struct Prescale {
  int x_factor = 1;
  int y_factor = 1;
  bool operator==(const Prescale&) const = default;
};
Prescale ChoosePrescale(int src_w, int src_h, int target_w, int target_h);

// Each source pixel repeated x_factor times across and y_factor times down, into rows of dst_pitch
// pixels (for a renderer that does the linear fit itself).
void PrescaleImage(const uint32_t* src, int src_w, int src_h, Prescale factors, uint32_t* dst, int dst_pitch);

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
};
