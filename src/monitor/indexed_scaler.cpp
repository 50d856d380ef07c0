// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/indexed_scaler.h"

#include <algorithm>
#include <cstring>

namespace {

// Calls fn(first, end) for each run [first, end) of consecutive set bits in mask.
template <typename Fn>
void ForEachBitRun(uint32_t mask, Fn&& fn) {
  uint32_t bits = mask;
  while (bits != 0) {
    const int first = __builtin_ctz(bits);
    const int length = __builtin_ctz(~(bits >> first));
    fn(first, first + length);
    bits &= ~(((uint64_t{1} << length) - 1) << first);
  }
}

uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Whether 16 bytes at a and b are the same.
bool SameChunk(const uint8_t* a, const uint8_t* b) {
  return ((Load64(a) ^ Load64(b)) | (Load64(a + 8) ^ Load64(b + 8))) == 0;
}

// Source pixels [from, to) each as kFactor copies of its colour at out[x * kFactor].
template <int kFactor>
void RepeatColours(const uint8_t* row, const uint32_t* colours, int from, int to, uint32_t* out) {
  for (int x = from; x < to; ++x) {
    const uint32_t pixel = colours[row[x]];
    uint32_t* at = out + x * kFactor;
    for (int k = 0; k < kFactor; ++k) at[k] = pixel;
  }
}

}  // namespace

void IndexedScaler::Prepare(int dst_w, int dst_h) {
  const Prescale factors = ChoosePrescale(kScreenWidth, kScreenHeight, dst_w, dst_h);
  BuildScaleTaps(kScreenWidth, factors.x_factor, dst_w, columns_);
  BuildScaleTaps(kScreenHeight, factors.y_factor, dst_h, rows_);
  for (int c = 0; c < kChunks; ++c) {
    chunk_first_column_[c] = dst_w;
    chunk_end_column_[c] = 0;
  }
  for (int o = 0; o < dst_w; ++o) {
    const ScaleTap& tap = columns_[static_cast<size_t>(o)];
    const int last_source = tap.weight != 0 ? tap.second : tap.first;
    for (int c = tap.first / kChunkPixels; c <= last_source / kChunkPixels; ++c) {
      chunk_first_column_[c] = std::min(chunk_first_column_[c], o);
      chunk_end_column_[c] = std::max(chunk_end_column_[c], o + 1);
    }
  }
  // Every chunk reaches columns, further right than the chunk before it (all but the smallest outputs).
  ordered_chunks_ = chunk_first_column_[0] < chunk_end_column_[0];
  for (int c = 1; c < kChunks; ++c) {
    ordered_chunks_ = ordered_chunks_ && chunk_first_column_[c] < chunk_end_column_[c] &&
                      chunk_first_column_[c] >= chunk_first_column_[c - 1] &&
                      chunk_end_column_[c] >= chunk_end_column_[c - 1];
  }
  bool nearest = true;
  for (int o = 0; o < dst_w; ++o) {
    const ScaleTap& tap = columns_[static_cast<size_t>(o)];
    nearest = nearest && tap.weight == 0 && tap.first == o * kScreenWidth / dst_w;
  }
  whole_x_factor_ = nearest && dst_w % kScreenWidth == 0 ? dst_w / kScreenWidth : 0;
  BuildScaleRuns(columns_, runs_, &run_of_column_);
  if (whole_x_factor_ == 0 || whole_x_factor_ > 4) {  // the sizes RepeatColours does not serve
    BuildColumnGroups(columns_, kScreenWidth, groups_);
  } else {
    groups_.clear();
  }
  scratch_.assign(static_cast<size_t>(dst_w) + kWideRun, 0);

  std::fill(std::begin(primary_row_), std::end(primary_row_), -1);
  blended_rows_.clear();
  for (int o = dst_h - 1; o >= 0; --o) {
    const ScaleTap& tap = rows_[static_cast<size_t>(o)];
    if (tap.weight == 0) primary_row_[tap.first] = o;
  }
  direct_ = std::none_of(std::begin(primary_row_), std::end(primary_row_), [](int row) { return row < 0; });
  // The plain copies of each source row in order (rows_ is sorted by source row), less the primary row
  // when it is where the row is built.
  copy_rows_.clear();
  int y = 0;
  copy_begin_[0] = 0;
  for (int o = 0; o < dst_h; ++o) {
    const ScaleTap& tap = rows_[static_cast<size_t>(o)];
    if (tap.weight != 0) {
      blended_rows_.push_back(o);
      continue;
    }
    while (y < tap.first) copy_begin_[++y] = static_cast<int>(copy_rows_.size());
    if (!direct_ || o != primary_row_[tap.first]) copy_rows_.push_back(o);
  }
  while (y < kScreenHeight) copy_begin_[++y] = static_cast<int>(copy_rows_.size());
  if (direct_) {
    cache_.clear();
    cache_.shrink_to_fit();
  } else {
    cache_.assign(static_cast<size_t>(kScreenHeight) * dst_w, 0);
  }
  dst_w_ = dst_w;
  dst_h_ = dst_h;
  valid_ = false;
}

uint32_t* IndexedScaler::BuiltRow(int y) const {
  return direct_ ? dst_ + static_cast<size_t>(primary_row_[y]) * pitch_
                 : const_cast<uint32_t*>(&cache_[static_cast<size_t>(y) * dst_w_]);
}

uint32_t IndexedScaler::FindChangedChunks(const uint8_t* row, int y, bool everything) {
  uint8_t* shown = shown_pixels_ + static_cast<size_t>(y) * kScreenWidth;
  if (everything) {
    std::memcpy(shown, row, kScreenWidth);
    return (uint32_t{1} << kChunks) - 1;
  }
  uint32_t mask = 0;
  for (int c = 0; c < kChunks; ++c) {
    const int at = c * kChunkPixels;
    if (SameChunk(row + at, shown + at)) continue;
    mask |= uint32_t{1} << c;
    std::memcpy(shown + at, row + at, kChunkPixels);
  }
  return mask;
}

void IndexedScaler::FitGroups(const uint8_t* row, const uint32_t* colours, int lo, int hi) {
  // The groups that reach [lo, hi), from the colours of the source pixels they read.
  const int group_lo = lo / 8, group_hi = (hi + 7) / 8;
  const int colours_end = groups_[static_cast<size_t>(group_hi - 1)].base + 8;
  for (int x = groups_[static_cast<size_t>(group_lo)].base; x < colours_end; ++x)
    row_colours_[x] = colours[row[x]];
  // Whole groups straight into every row that shows the source row: the columns of a group outside
  // [lo, hi) get the values they hold already, as their source pixels did not change. A last group
  // that reaches past the row's end goes through the scratch row.
  const int whole_hi = std::min(group_hi, dst_w_ / 8);
  for (size_t k = 0; k < rows_out_.size(); ++k) group_outs_[k] = rows_out_[k] + group_lo * 8;
  const int out_count = static_cast<int>(rows_out_.size());
  if (whole_hi > group_lo) {
    FitColumnGroups(row_colours_, &groups_[static_cast<size_t>(group_lo)], whole_hi - group_lo,
                    group_outs_.data(), out_count);
  }
  if (group_hi > whole_hi) {
    uint32_t* const last = scratch_.data() + whole_hi * 8;
    FitColumnGroups(row_colours_, &groups_[static_cast<size_t>(whole_hi)], 1, &last, 1);
    for (uint32_t* out : rows_out_) {
      for (int x = std::max(lo, whole_hi * 8); x < hi; ++x) out[x] = scratch_[static_cast<size_t>(x)];
    }
  }
}

void IndexedScaler::BuildRow(const uint8_t* row, const uint32_t* colours, int y, uint32_t mask) {
  // Built in a row of its own that stays in the first-level cache, then copied out whole: one pixel at
  // a time, stores to the output would each wait for its line. The column groups store eight pixels at
  // once, straight into the rows.
  uint32_t* built = scratch_.data();
  uint32_t* const primary = direct_ ? BuiltRow(y) : nullptr;
  if (!groups_.empty()) {
    rows_out_.clear();
    rows_out_.push_back(BuiltRow(y));
    for (int j = copy_begin_[y]; j < copy_begin_[y + 1]; ++j) {
      rows_out_.push_back(dst_ + static_cast<size_t>(copy_rows_[static_cast<size_t>(j)]) * pitch_);
    }
    group_outs_.resize(rows_out_.size());
  }
  ForEachBitRun(mask, [&](int first, int end) {
    int lo = 0, hi = 0;
    ColumnsOf(first, end, lo, hi);
    if (lo >= hi) return;
    const int from = first * kChunkPixels, to = end * kChunkPixels;
    switch (whole_x_factor_) {
      case 1: RepeatColours<1>(row, colours, from, to, built); break;
      case 2: RepeatColours<2>(row, colours, from, to, built); break;
      case 3: RepeatColours<3>(row, colours, from, to, built); break;
      case 4: RepeatColours<4>(row, colours, from, to, built); break;
      default: {
        if (!groups_.empty()) {
          FitGroups(row, colours, lo, hi);
          return;
        }
        // Each run of copies stored kWideRun pixels at once (the scratch row has room past its end;
        // what a run writes beyond its count, the next run writes over), each blend as one pixel.
        uint32_t* out = built + lo;
        uint32_t* const end_out = built + hi;
        for (const ScaleRun* run = &runs_[static_cast<size_t>(run_of_column_[static_cast<size_t>(lo)])];
             out < end_out; ++run) {
          uint32_t pixel = colours[row[run->first]];
          if (run->weight != 0) {
            // Neighbours of one colour (most of them) need no arithmetic.
            const uint8_t next = row[run->first + 1];
            pixel = next != row[run->first] ? BlendPixels(pixel, colours[next], run->weight)
                                            : pixel | 0xFF000000u;
          }
          for (int k = 0; k < kWideRun; ++k) out[k] = pixel;
          for (int k = kWideRun; k < run->count; ++k) out[k] = pixel;
          out += run->count;
        }
      }
    }
    // The output rows that repeat it, while the span is fresh.
    const size_t bytes = sizeof(uint32_t) * static_cast<size_t>(hi - lo);
    if (primary != nullptr) std::memcpy(primary + lo, built + lo, bytes);
    if (!direct_) std::memcpy(&cache_[static_cast<size_t>(y) * dst_w_] + lo, built + lo, bytes);
    for (int j = copy_begin_[y]; j < copy_begin_[y + 1]; ++j) {
      uint32_t* copy = dst_ + static_cast<size_t>(copy_rows_[static_cast<size_t>(j)]) * pitch_;
      std::memcpy(copy + lo, built + lo, bytes);
    }
  });
}

void IndexedScaler::BlendChangedRow(const uint8_t* src, int o) {
  const ScaleTap& tap = rows_[static_cast<size_t>(o)];
  const uint32_t mask = changed_chunks_[tap.first] | changed_chunks_[tap.second];
  if (mask == 0) return;
  const uint8_t* a = src + static_cast<size_t>(tap.first) * kScreenWidth;
  const uint8_t* b = src + static_cast<size_t>(tap.second) * kScreenWidth;
  // Chunks where both rows hold the same indices (and, where columns blend, the pixel on either side
  // too) come out as the first row's pixels: a blend of two equal pixels is that pixel.
  uint32_t same = 0;
  ForEachBitRun(mask, [&](int first, int end) {
    for (int c = first; c < end; ++c) {
      const int at = c * kChunkPixels;
      if (!SameChunk(a + at, b + at)) continue;
      if (whole_x_factor_ == 0 && ((c > 0 && a[at - 1] != b[at - 1]) ||
                                   (c + 1 < kChunks && a[at + kChunkPixels] != b[at + kChunkPixels]))) {
        continue;
      }
      same |= uint32_t{1} << c;
    }
  });
  uint32_t* out = dst_ + static_cast<size_t>(o) * pitch_;
  const uint32_t* first_row = BuiltRow(tap.first);
  const uint32_t* second_row = BuiltRow(tap.second);
  ForEachBitRun(same, [&](int first, int end) {
    int lo = 0, hi = 0;
    ColumnsOf(first, end, lo, hi);
    if (lo < hi) std::memcpy(out + lo, first_row + lo, sizeof(uint32_t) * static_cast<size_t>(hi - lo));
  });
  ForEachBitRun(mask & ~same, [&](int first, int end) {
    int lo = 0, hi = 0;
    ColumnsOf(first, end, lo, hi);
    if (lo < hi) BlendRows(first_row + lo, second_row + lo, out + lo, hi - lo, tap.weight);
  });
}

// Bands of changed output rows closer than kBandGap rows are reported as one rectangle.
void IndexedScaler::ReportBands(std::vector<PictureRect>& changed) const {
  constexpr int kBandGap = 8;
  int band_top = -1, band_bottom = 0, band_lo = 0, band_hi = 0;
  const auto close_band = [&] {
    if (band_top >= 0)
      changed.push_back(PictureRect{band_lo, band_top, band_hi - band_lo, band_bottom - band_top});
    band_top = -1;
  };
  for (int y = 0; y < dst_h_; ++y) {
    const ScaleTap& tap = rows_[static_cast<size_t>(y)];
    int row_lo = changed_lo_[tap.first], row_hi = changed_hi_[tap.first];
    if (tap.weight != 0) {
      row_lo = std::min(row_lo, changed_lo_[tap.second]);
      row_hi = std::max(row_hi, changed_hi_[tap.second]);
    }
    if (row_lo >= row_hi) continue;
    if (band_top >= 0 && y - band_bottom >= kBandGap) close_band();
    if (band_top < 0) {
      band_top = y;
      band_lo = row_lo;
      band_hi = row_hi;
    }
    band_bottom = y + 1;
    band_lo = std::min(band_lo, row_lo);
    band_hi = std::max(band_hi, row_hi);
  }
  close_band();
}

void IndexedScaler::Scale(const uint8_t* src, const uint32_t* colours, uint32_t* dst, int dst_pitch,
                          int dst_w, int dst_h, std::vector<PictureRect>& changed) {
  if (dst_w <= 0 || dst_h <= 0) return;
  if (dst_w != dst_w_ || dst_h != dst_h_) Prepare(dst_w, dst_h);
  const bool everything = !valid_ || dst != dst_ || dst_pitch != pitch_ ||
                          std::memcmp(colours, shown_colours_, sizeof shown_colours_) != 0;
  valid_ = true;
  dst_ = dst;
  pitch_ = dst_pitch;
  bool any = false;
  size_t next_blend = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    const uint8_t* row = src + static_cast<size_t>(y) * kScreenWidth;
    const uint32_t mask = FindChangedChunks(row, y, everything);
    changed_chunks_[y] = mask;
    changed_lo_[y] = dst_w_;
    changed_hi_[y] = 0;
    if (mask != 0) {
      any = true;
      BuildRow(row, colours, y, mask);
      ForEachBitRun(mask, [&](int first, int end) {
        int lo = 0, hi = 0;
        ColumnsOf(first, end, lo, hi);
        changed_lo_[y] = std::min(changed_lo_[y], lo);
        changed_hi_[y] = std::max(changed_hi_[y], hi);
      });
    }
    // The blended output rows down to this source row, while the rows they mix are fresh.
    while (next_blend < blended_rows_.size() &&
           rows_[static_cast<size_t>(blended_rows_[next_blend])].second <= y) {
      BlendChangedRow(src, blended_rows_[next_blend++]);
    }
  }
  if (!any) return;
  std::memcpy(shown_colours_, colours, sizeof shown_colours_);
  if (everything) {
    changed.push_back(PictureRect{0, 0, dst_w, dst_h});
  } else {
    ReportBands(changed);
  }
}
