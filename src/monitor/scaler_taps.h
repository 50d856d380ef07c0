// SPDX-License-Identifier: GPL-3.0-or-later
// The scaling rule both scalers follow: the picture repeated a whole number of times on each axis
// (ChoosePrescale), then sampled linearly at the output size. Output pixel o samples the repeated
// picture at u = (o + 0.5) * P / dst - 0.5 (P its size), between its pixels floor(u) and floor(u) + 1,
// the second weighted by frac(u) rounded to 1/256; each channel mixes as
// (a * (256 - weight) + b * weight) >> 8, across first, then down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One output column or row: source index `first`, mixed with `second` when weight > 0.
struct ScaleTap {
  int first = 0;
  int second = 0;
  uint32_t weight = 0;  // of `second`, 0..256
};
// The taps of `dst` output pixels from `src` source pixels repeated `factor` times.
void BuildScaleTaps(int src, int factor, int dst, std::vector<ScaleTap>& taps);

// Across a row: `count` copies of source pixel `first`, or (weight > 0) one mix of it with the next.
struct ScaleRun {
  int first = 0;
  int count = 0;
  uint32_t weight = 0;
};
// The columns' taps as runs; run_of_column (when given) gets the run that writes each output column.
void BuildScaleRuns(const std::vector<ScaleTap>& columns, std::vector<ScaleRun>& runs,
                    std::vector<int>* run_of_column);

// Across a row with vector code, where the processor has it: output columns in groups of eight, each
// group from the eight source pixels from `base` on. Column 8g + k shows pixel base + (firsts >> 4k & 7),
// mixed with pixel base + (seconds >> 4k & 7) by weights[2k] (= weights[2k + 1]; 0: a plain copy).
struct ColumnGroup {
  int base = 0;
  uint32_t firsts = 0;
  uint32_t seconds = 0;
  bool blends = false;  // any weight is not 0
  alignas(32) uint16_t weights[16] = {};
};
// The columns' taps as groups (the last group repeats the last column), when the AVX2 path is taken
// (platform/vector_paths.h; asked when a scaler sets up its geometry) and each group of eight columns
// reaches no more than eight source pixels; otherwise none (false).
bool BuildColumnGroups(const std::vector<ScaleTap>& columns, int src, std::vector<ColumnGroup>& groups);
// `count` groups from `row` (the source row's pixels), 8 * count pixels as the runs would write them, into
// each of the out_count rows that outs point at. Only for groups BuildColumnGroups made.
void FitColumnGroups(const uint32_t* row, const ColumnGroup* groups, int count, uint32_t* const* outs,
                     int out_count);

// a and b mixed with weight/256 of b; alpha is opaque.
inline uint32_t BlendPixels(uint32_t a, uint32_t b, uint32_t weight) {
  const uint32_t keep = 256 - weight;
  const uint32_t red_blue = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
  const uint32_t green = (((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight) >> 8) & 0x00FF00u;
  return 0xFF000000u | red_blue | green;
}

// `count` pixels of rows a and b mixed byte by byte (alpha included: 255 stays 255), weight/256 of b.
void BlendRows(const uint32_t* a, const uint32_t* b, uint32_t* out, int count, uint32_t weight);
