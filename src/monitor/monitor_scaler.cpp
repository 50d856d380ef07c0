#include "monitor/monitor_scaler.h"

#include <algorithm>
#include <cstring>

namespace {

// a and b mixed with weight/256 of b; alpha is opaque.
inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t weight) {
  const uint32_t keep = 256 - weight;
  const uint32_t red_blue = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
  const uint32_t green = (((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight) >> 8) & 0x00FF00u;
  return 0xFF000000u | red_blue | green;
}

// Two rows mixed byte by byte (alpha included: 255 stays 255), weight/256 of b. The blended rows are
// most of the monitor's work, so this one loop is built for vector code, and for the wider vectors of
// processors that have them (chosen at the first call, not by the loader: sanitizers run before it).
inline __attribute__((always_inline)) void MixBytes(const uint8_t* __restrict a, const uint8_t* __restrict b,
                                                    uint8_t* __restrict out, int bytes, uint32_t weight) {
  const uint16_t w = static_cast<uint16_t>(weight), keep = static_cast<uint16_t>(256 - weight);
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>((a[i] * keep + b[i] * w) >> 8);
}
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
// GCC on x86-64: the loop at O3, once for plain x86-64 and once for AVX2.
__attribute__((optimize("O3"))) void BlendRowsPlain(const uint8_t* __restrict a, const uint8_t* __restrict b,
                                                    uint8_t* __restrict out, int bytes, uint32_t weight) {
  MixBytes(a, b, out, bytes, weight);
}
__attribute__((optimize("O3"), target("avx2"))) void BlendRowsAvx2(const uint8_t* __restrict a,
                                                                   const uint8_t* __restrict b,
                                                                   uint8_t* __restrict out, int bytes,
                                                                   uint32_t weight) {
  MixBytes(a, b, out, bytes, weight);
}

void BlendRows(const uint8_t* a, const uint8_t* b, uint8_t* out, int bytes, uint32_t weight) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  (avx2 ? BlendRowsAvx2 : BlendRowsPlain)(a, b, out, bytes, weight);
}
#else
// Elsewhere (clang makes the browser build) the loop as the compiler builds it.
void BlendRows(const uint8_t* a, const uint8_t* b, uint8_t* out, int bytes, uint32_t weight) {
  MixBytes(a, b, out, bytes, weight);
}
#endif

}  // namespace

// Output pixel o samples the prescaled image (src * factor pixels) at u = (o + 0.5) * P / dst - 0.5,
// between prescaled pixels floor(u) and floor(u) + 1, which belong to source pixels floor(u) / factor
// and (floor(u) + 1) / factor. Exact integer arithmetic: u = num / den.
void MonitorScaler::BuildTaps(int src, int factor, int dst, std::vector<Tap>& taps) {
  const int64_t prescaled = int64_t{src} * factor;
  const int64_t den = 2 * int64_t{dst};
  taps.resize(static_cast<size_t>(dst));
  for (int o = 0; o < dst; ++o) {
    const int64_t num = (2 * int64_t{o} + 1) * prescaled - dst;
    int64_t i0 = num >= 0 ? num / den : -((-num + den - 1) / den);
    int64_t weight = ((num - i0 * den) * 256 + den / 2) / den;
    if (weight == 256) {
      ++i0;
      weight = 0;
    }
    if (i0 < 0) {
      i0 = 0;
      weight = 0;
    }
    if (i0 >= prescaled - 1) {
      i0 = prescaled - 1;
      weight = 0;
    }
    Tap tap;
    tap.first = static_cast<int>(i0 / factor);
    tap.second = static_cast<int>((i0 + 1) / factor);
    tap.weight = static_cast<uint32_t>(weight);
    if (tap.second == tap.first || tap.second >= src) {
      tap.second = tap.first;
      tap.weight = 0;
    }
    taps[static_cast<size_t>(o)] = tap;
  }
}

void MonitorScaler::BuildRuns(const std::vector<Tap>& columns, std::vector<Run>& runs,
                              std::vector<int>* run_of_column) {
  runs.clear();
  if (run_of_column != nullptr) run_of_column->resize(columns.size());
  for (size_t o = 0; o < columns.size(); ++o) {
    const Tap& tap = columns[o];
    if (tap.weight == 0 && !runs.empty() && runs.back().weight == 0 && runs.back().first == tap.first) {
      ++runs.back().count;
    } else {
      runs.push_back(Run{tap.first, 1, tap.weight});
    }
    if (run_of_column != nullptr) (*run_of_column)[o] = static_cast<int>(runs.size()) - 1;
  }
}

void MonitorScaler::Scale(const uint32_t* src, int src_w, int src_h, uint32_t* dst, int dst_pitch, int dst_w,
                          int dst_h) {
  if (src_w <= 0 || src_h <= 0 || dst_w <= 0 || dst_h <= 0) return;
  indexed_valid_ = false;  // dst may be where ScaleIndexed's last result was
  if (src_w != src_w_ || src_h != src_h_ || dst_w != dst_w_ || dst_h != dst_h_) {
    const Prescale factors = ChoosePrescale(src_w, src_h, dst_w, dst_h);
    std::vector<Tap> columns;
    BuildTaps(src_w, factors.x_factor, dst_w, columns);
    BuildRuns(columns, column_runs_, nullptr);
    BuildTaps(src_h, factors.y_factor, dst_h, rows_);
    row_cache_.assign(static_cast<size_t>(src_h) * dst_w, 0);
    src_w_ = src_w;
    src_h_ = src_h;
    dst_w_ = dst_w;
    dst_h_ = dst_h;
  }
  for (int y = 0; y < src_h; ++y) {
    const uint32_t* in = src + static_cast<size_t>(y) * src_w;
    uint32_t* out = &row_cache_[static_cast<size_t>(y) * dst_w];
    for (const Run& run : column_runs_) {
      if (run.weight != 0) {
        *out++ = Blend(in[run.first], in[run.first + 1], run.weight);
        continue;
      }
      const uint32_t pixel = in[run.first];
      for (int k = 0; k < run.count; ++k) *out++ = pixel;
    }
  }
  for (int y = 0; y < dst_h; ++y) {
    const Tap& tap = rows_[static_cast<size_t>(y)];
    uint32_t* out = dst + static_cast<size_t>(y) * dst_pitch;
    const uint32_t* first = &row_cache_[static_cast<size_t>(tap.first) * dst_w];
    if (tap.weight == 0) {
      std::memcpy(out, first, sizeof(uint32_t) * dst_w);
      continue;
    }
    BlendRows(reinterpret_cast<const uint8_t*>(first),
              reinterpret_cast<const uint8_t*>(&row_cache_[static_cast<size_t>(tap.second) * dst_w]),
              reinterpret_cast<uint8_t*>(out), dst_w * 4, tap.weight);
  }
}

namespace {

// Calls fn(first, end) for each run [first, end) of consecutive set bits in mask.
template <typename Fn>
void ForEachBitRun(uint64_t mask, Fn&& fn) {
  uint64_t bits = mask;
  while (bits != 0) {
    const int first = __builtin_ctzll(bits);
    const int length = __builtin_ctzll(~(bits >> first));
    fn(first, first + length);
    bits &= ~(((uint64_t{1} << length) - 1) << first);
  }
}

// Bit c set: indexed rows a and b are the same over chunk c of `chunks`, and (with_neighbours) over the
// pixel on either side of it too, so that every output pixel in chunk c's columns comes out the same
// from either row (a blend of two equal pixels is that pixel).
template <int kChunkPixels, int kChunks>
uint64_t SameChunks(const uint8_t* a, const uint8_t* b, uint64_t chunks, bool with_neighbours) {
  static_assert(kChunkPixels == 16);
  uint64_t same = 0;
  ForEachBitRun(chunks, [&](int first, int end) {
    for (int c = first; c < end; ++c) {
      const int at = c * kChunkPixels;
      uint64_t a0, a1, b0, b1;
      std::memcpy(&a0, a + at, 8);
      std::memcpy(&a1, a + at + 8, 8);
      std::memcpy(&b0, b + at, 8);
      std::memcpy(&b1, b + at + 8, 8);
      if (((a0 ^ b0) | (a1 ^ b1)) != 0) continue;
      if (with_neighbours && ((c > 0 && a[at - 1] != b[at - 1]) ||
                              (c + 1 < kChunks && a[at + kChunkPixels] != b[at + kChunkPixels]))) {
        continue;
      }
      same |= uint64_t{1} << c;
    }
  });
  return same;
}

// Source pixels [from, to) of an indexed row, each as kFactor copies of its colour at out[x * kFactor], into
// n rows at once (outs[0..n)): each output row that is a plain copy is written as it is made, rather than
// copied from the first afterwards.
template <int kFactor>
void RepeatColoursInto(const uint8_t* row, const uint32_t* colours, int from, int to, uint32_t* const* outs,
                       int n) {
  for (int x = from; x < to; ++x) {
    const uint32_t pixel = colours[row[x]];
    for (int j = 0; j < n; ++j) {
      uint32_t* at = outs[j] + x * kFactor;
      for (int k = 0; k < kFactor; ++k) at[k] = pixel;
    }
  }
}

}  // namespace

void MonitorScaler::ScaleIndexed(const uint8_t* src, const uint32_t* colours, uint32_t* dst, int dst_pitch,
                                 int dst_w, int dst_h, std::vector<PictureRect>& changed) {
  if (dst_w <= 0 || dst_h <= 0) return;
  if (dst_w != indexed_w_ || dst_h != indexed_h_) {
    const Prescale factors = ChoosePrescale(kScreenWidth, kScreenHeight, dst_w, dst_h);
    BuildTaps(kScreenWidth, factors.x_factor, dst_w, indexed_columns_);
    BuildTaps(kScreenHeight, factors.y_factor, dst_h, indexed_rows_);
    for (int c = 0; c < kChunks; ++c) {
      chunk_first_column_[c] = dst_w;
      chunk_end_column_[c] = 0;
    }
    for (int o = 0; o < dst_w; ++o) {
      const Tap& tap = indexed_columns_[static_cast<size_t>(o)];
      const int last_source = tap.weight != 0 ? tap.second : tap.first;
      for (int c = tap.first / kChunkPixels; c <= last_source / kChunkPixels; ++c) {
        chunk_first_column_[c] = std::min(chunk_first_column_[c], o);
        chunk_end_column_[c] = std::max(chunk_end_column_[c], o + 1);
      }
    }
    BuildRuns(indexed_columns_, indexed_runs_, &run_of_column_);
    whole_x_factor_ =
        dst_w % kScreenWidth == 0 && indexed_runs_.size() == kScreenWidth ? dst_w / kScreenWidth : 0;
    std::fill(std::begin(primary_row_), std::end(primary_row_), -1);
    for (int o = dst_h - 1; o >= 0; --o) {
      const Tap& tap = indexed_rows_[static_cast<size_t>(o)];
      if (tap.weight == 0) primary_row_[tap.first] = o;
    }
    direct_ = std::none_of(std::begin(primary_row_), std::end(primary_row_), [](int row) { return row < 0; });
    std::fill(std::begin(copy_count_), std::end(copy_count_), 0);
    written_with_primary_.assign(static_cast<size_t>(dst_h), 0);
    for (int o = 0; direct_ && o < dst_h; ++o) {
      const Tap& tap = indexed_rows_[static_cast<size_t>(o)];
      if (tap.weight != 0 || o == primary_row_[tap.first] || copy_count_[tap.first] == kMaxCopies) continue;
      copy_rows_[tap.first][copy_count_[tap.first]++] = o;
      written_with_primary_[static_cast<size_t>(o)] = 1;
    }
    if (direct_) {
      indexed_cache_.clear();
      indexed_cache_.shrink_to_fit();
    } else {
      indexed_cache_.assign(static_cast<size_t>(kScreenHeight) * dst_w, 0);
    }
    indexed_w_ = dst_w;
    indexed_h_ = dst_h;
    indexed_valid_ = false;
  }
  const bool everything = !indexed_valid_ || dst != indexed_dst_ || dst_pitch != indexed_pitch_ ||
                          std::memcmp(colours, shown_colours_, sizeof shown_colours_) != 0;
  constexpr uint64_t kAllChunks = (uint64_t{1} << kChunks) - 1;
  // The output columns that a run of chunks [first, end) reaches.
  const auto columns_of = [this](int first, int end, int& lo, int& hi) {
    lo = indexed_w_;
    hi = 0;
    for (int c = first; c < end; ++c) {
      lo = std::min(lo, chunk_first_column_[c]);
      hi = std::max(hi, chunk_end_column_[c]);
    }
  };

  // Where source row y fitted across is: its first plain copy in the output, or its row of the cache.
  const auto fitted_row = [&](int y) -> uint32_t* {
    return direct_ ? dst + static_cast<size_t>(primary_row_[y]) * dst_pitch
                   : &indexed_cache_[static_cast<size_t>(y) * dst_w];
  };

  // Each source row fitted across, where it changed.
  bool any = false;
  for (int y = 0; y < kScreenHeight; ++y) {
    const uint8_t* row = src + static_cast<size_t>(y) * kScreenWidth;
    uint8_t* shown = shown_pixels_ + static_cast<size_t>(y) * kScreenWidth;
    uint64_t mask = kAllChunks;
    if (!everything) {
      mask = 0;
      for (int c = 0; c < kChunks; ++c) {
        if (std::memcmp(row + c * kChunkPixels, shown + c * kChunkPixels, kChunkPixels) != 0)
          mask |= uint64_t{1} << c;
      }
    }
    changed_chunks_[y] = mask;
    if (mask == 0) continue;
    any = true;
    std::memcpy(shown, row, kScreenWidth);
    uint32_t* cache = fitted_row(y);
    // Where the row goes: its primary row (or its row of the cache), and when direct_ its other copies.
    uint32_t* outs[1 + kMaxCopies] = {cache};
    int out_count = 1;
    for (int j = 0; direct_ && j < copy_count_[y]; ++j) {
      outs[out_count++] = dst + static_cast<size_t>(copy_rows_[y][j]) * dst_pitch;
    }
    ForEachBitRun(mask, [&](int first, int end) {
      int lo = 0, hi = 0;
      columns_of(first, end, lo, hi);
      if (whole_x_factor_ == 2) {
        RepeatColoursInto<2>(row, colours, first * kChunkPixels, end * kChunkPixels, outs, out_count);
        return;
      }
      if (whole_x_factor_ == 4) {
        RepeatColoursInto<4>(row, colours, first * kChunkPixels, end * kChunkPixels, outs, out_count);
        return;
      }
      // A span's ends fall on run boundaries: a run of copies depends on one source pixel only.
      uint32_t* out = cache + lo;
      uint32_t* const end_out = cache + hi;
      for (const Run* run = &indexed_runs_[static_cast<size_t>(run_of_column_[static_cast<size_t>(lo)])];
           out < end_out; ++run) {
        const uint32_t pixel = colours[row[run->first]];
        if (run->weight != 0) {
          *out++ = Blend(pixel, colours[row[run->first + 1]], run->weight);
          continue;
        }
        for (int k = 0; k < run->count; ++k) *out++ = pixel;
      }
      for (int j = 1; j < out_count; ++j) std::memcpy(outs[j] + lo, cache + lo, sizeof(uint32_t) * (hi - lo));
    });
  }
  indexed_valid_ = true;
  indexed_dst_ = dst;
  indexed_pitch_ = dst_pitch;
  if (!any) return;
  std::memcpy(shown_colours_, colours, sizeof shown_colours_);

  // Output rows from their one or two source rows, where either changed; bands of changed rows closer
  // than kBandGap rows are reported as one rectangle.
  constexpr int kBandGap = 8;
  const size_t first_rect = changed.size();
  int band_top = -1, band_bottom = 0, band_lo = 0, band_hi = 0;
  const auto close_band = [&] {
    if (band_top >= 0)
      changed.push_back(PictureRect{band_lo, band_top, band_hi - band_lo, band_bottom - band_top});
    band_top = -1;
  };
  for (int y = 0; y < dst_h; ++y) {
    const Tap& tap = indexed_rows_[static_cast<size_t>(y)];
    const uint64_t mask =
        changed_chunks_[tap.first] | (tap.weight != 0 ? changed_chunks_[tap.second] : uint64_t{0});
    if (mask == 0) continue;
    uint32_t* out = dst + static_cast<size_t>(y) * dst_pitch;
    const uint32_t* first_row = fitted_row(tap.first);
    const uint32_t* second_row = fitted_row(tap.second);
    // Chunks where the two rows hold the same indices need no blend: the first row's pixels are it.
    const uint64_t same = tap.weight == 0 ? mask
                                          : SameChunks<kChunkPixels, kChunks>(
                                                src + static_cast<size_t>(tap.first) * kScreenWidth,
                                                src + static_cast<size_t>(tap.second) * kScreenWidth, mask,
                                                whole_x_factor_ == 0);
    // The primary row itself, or one of its copies: done above.
    const bool written = out == first_row || written_with_primary_[static_cast<size_t>(y)] != 0;
    int row_lo = dst_w, row_hi = 0;
    ForEachBitRun(same, [&](int first, int end) {
      int lo = 0, hi = 0;
      columns_of(first, end, lo, hi);
      if (lo >= hi) return;
      row_lo = std::min(row_lo, lo);
      row_hi = std::max(row_hi, hi);
      if (!written) std::memcpy(out + lo, first_row + lo, sizeof(uint32_t) * (hi - lo));
    });
    ForEachBitRun(mask & ~same, [&](int first, int end) {
      int lo = 0, hi = 0;
      columns_of(first, end, lo, hi);
      if (lo >= hi) return;
      row_lo = std::min(row_lo, lo);
      row_hi = std::max(row_hi, hi);
      BlendRows(reinterpret_cast<const uint8_t*>(first_row + lo),
                reinterpret_cast<const uint8_t*>(second_row + lo), reinterpret_cast<uint8_t*>(out + lo),
                (hi - lo) * 4, tap.weight);
    });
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
  if (everything) {
    changed.resize(first_rect);
    changed.push_back(PictureRect{0, 0, dst_w, dst_h});
  }
}
