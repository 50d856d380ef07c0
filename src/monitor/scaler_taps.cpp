// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/scaler_taps.h"

#include <algorithm>
#include <cstring>

#include "platform/vector_paths.h"

namespace {

#if defined(__GNUC__) && !defined(__clang__)
#define INTRO_LOOP_AT_O3 __attribute__((optimize("O3")))
#else
#define INTRO_LOOP_AT_O3
#endif

// Each byte of two rows mixed: the loop as the compiler builds it (GCC at O3, to vectors of its own).
INTRO_LOOP_AT_O3 void MixBytes(const uint8_t* __restrict a, const uint8_t* __restrict b,
                               uint8_t* __restrict out, int bytes, uint32_t weight) {
  const uint16_t w = static_cast<uint16_t>(weight), keep = static_cast<uint16_t>(256 - weight);
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>((a[i] * keep + b[i] * w) >> 8);
}

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
// Eight pixels, or sixteen 16-bit halves of them, in one AVX2 register.
using Pixels8 = uint32_t __attribute__((vector_size(32)));
using Halves16 = uint16_t __attribute__((vector_size(32)));

// Each byte of eight pixels mixed as MixBytes mixes it: red and blue in the low bytes of the 16-bit
// halves, green and alpha in the high ones (keep + w = 256, so no half overflows).
__attribute__((target("avx2"), always_inline)) inline Pixels8 MixPixels(Pixels8 a, Pixels8 b, Halves16 w,
                                                                        Halves16 keep) {
  const Halves16 low = (reinterpret_cast<Halves16>(a & 0x00FF00FFu) * keep +
                        reinterpret_cast<Halves16>(b & 0x00FF00FFu) * w) >>
                       8;
  const Halves16 high =
      ((reinterpret_cast<Halves16>(a) >> 8) * keep + (reinterpret_cast<Halves16>(b) >> 8) * w) & 0xFF00;
  return reinterpret_cast<Pixels8>(low | high);
}

__attribute__((target("avx2"), always_inline)) inline void MixEight(const uint32_t* a, const uint32_t* b,
                                                                    uint32_t* out, Halves16 w,
                                                                    Halves16 keep) {
  Pixels8 pa, pb;
  std::memcpy(&pa, a, sizeof pa);
  std::memcpy(&pb, b, sizeof pb);
  const Pixels8 mixed = MixPixels(pa, pb, w, keep);
  std::memcpy(out, &mixed, sizeof mixed);
}

// The blended rows, eight pixels at a time; a row that is not a multiple of eight ends with its last
// eight pixels mixed again (out is apart from a and b, so they come out the same).
__attribute__((target("avx2"))) void MixRowsAvx2(const uint32_t* a, const uint32_t* b, uint32_t* out,
                                                 int count, uint32_t weight) {
  if (count < 8) {
    MixBytes(reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b),
             reinterpret_cast<uint8_t*>(out), count * 4, weight);
    return;
  }
  const Halves16 w = Halves16{} + static_cast<uint16_t>(weight);
  const Halves16 keep = 256 - w;
  int i = 0;
  for (; i + 8 <= count; i += 8) MixEight(a + i, b + i, out + i, w, keep);
  if (i < count) MixEight(a + count - 8, b + count - 8, out + count - 8, w, keep);
}

// Each group: its eight source pixels loaded at once, the two pixels of each column picked out by a
// permute, and the columns that blend mixed as BlendPixels mixes them (red and blue in the low bytes
// of the 16-bit halves, green and alpha in the high ones).
__attribute__((target("avx2"))) void FitColumnGroupsAvx2(const uint32_t* row, const ColumnGroup* groups,
                                                         int count, uint32_t* const* outs, int out_count) {
  const Pixels8 lanes = {0, 4, 8, 12, 16, 20, 24, 28};
  for (int g = 0; g < count; ++g) {
    const ColumnGroup& group = groups[g];
    Pixels8 pixels;
    std::memcpy(&pixels, row + group.base, sizeof pixels);
    const Pixels8 a = __builtin_shuffle(pixels, (Pixels8{} + group.firsts) >> lanes);
    if (!group.blends) {
      for (int k = 0; k < out_count; ++k) std::memcpy(outs[k] + 8 * g, &a, sizeof a);
      continue;
    }
    const Pixels8 b = __builtin_shuffle(pixels, (Pixels8{} + group.seconds) >> lanes);
    Halves16 w;
    std::memcpy(&w, group.weights, sizeof w);
    const Pixels8 opaque = reinterpret_cast<Pixels8>(w != 0) & 0xFF000000u;
    const Pixels8 mixed = MixPixels(a, b, w, 256 - w) | opaque;
    for (int k = 0; k < out_count; ++k) std::memcpy(outs[k] + 8 * g, &mixed, sizeof mixed);
  }
}
#endif

}  // namespace

bool BuildColumnGroups(const std::vector<ScaleTap>& columns, int src, std::vector<ColumnGroup>& groups) {
  groups.clear();
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
  if (!VectorPathUsed(VectorPath::kAvx2) || src < 8 || columns.empty()) return false;
  const int count = static_cast<int>(columns.size());
  for (int at = 0; at < count; at += 8) {
    ColumnGroup group;
    // Eight pixels from base are inside the row; the columns' source pixels never go back.
    group.base = std::min(columns[static_cast<size_t>(at)].first, src - 8);
    for (int k = 0; k < 8; ++k) {
      const ScaleTap& tap = columns[static_cast<size_t>(std::min(at + k, count - 1))];
      const int second = tap.weight != 0 ? tap.second : tap.first;
      if (second - group.base > 7) {
        groups.clear();
        return false;
      }
      group.firsts |= static_cast<uint32_t>(tap.first - group.base) << (4 * k);
      group.seconds |= static_cast<uint32_t>(second - group.base) << (4 * k);
      group.weights[2 * k] = group.weights[2 * k + 1] = static_cast<uint16_t>(tap.weight);
      group.blends = group.blends || tap.weight != 0;
    }
    groups.push_back(group);
  }
  return true;
#else
  (void)columns;
  (void)src;
  return false;
#endif
}

void FitColumnGroups(const uint32_t* row, const ColumnGroup* groups, int count, uint32_t* const* outs,
                     int out_count) {
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
  FitColumnGroupsAvx2(row, groups, count, outs, out_count);
#else
  for (int g = 0; g < count; ++g) {
    const ColumnGroup& group = groups[g];
    for (int k = 0; k < 8; ++k) {
      const uint32_t a = row[group.base + (group.firsts >> (4 * k) & 7)];
      const uint32_t weight = group.weights[2 * k];
      const uint32_t pixel =
          weight == 0 ? a : BlendPixels(a, row[group.base + (group.seconds >> (4 * k) & 7)], weight);
      for (int j = 0; j < out_count; ++j) outs[j][8 * g + k] = pixel;
    }
  }
#endif
}

void BlendRows(const uint32_t* a, const uint32_t* b, uint32_t* out, int count, uint32_t weight) {
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
  if (VectorPathUsed(VectorPath::kAvx2)) {
    MixRowsAvx2(a, b, out, count, weight);
    return;
  }
#endif
  // Elsewhere (and clang, which makes the browser build) the loop as the compiler builds it.
  MixBytes(reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b),
           reinterpret_cast<uint8_t*>(out), count * 4, weight);
}

// Exact integer arithmetic: u = num / den.
void BuildScaleTaps(int src, int factor, int dst, std::vector<ScaleTap>& taps) {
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
    ScaleTap tap;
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

void BuildScaleRuns(const std::vector<ScaleTap>& columns, std::vector<ScaleRun>& runs,
                    std::vector<int>* run_of_column) {
  runs.clear();
  if (run_of_column != nullptr) run_of_column->resize(columns.size());
  for (size_t o = 0; o < columns.size(); ++o) {
    const ScaleTap& tap = columns[o];
    if (tap.weight == 0 && !runs.empty() && runs.back().weight == 0 && runs.back().first == tap.first) {
      ++runs.back().count;
    } else {
      runs.push_back(ScaleRun{tap.first, 1, tap.weight});
    }
    if (run_of_column != nullptr) (*run_of_column)[o] = static_cast<int>(runs.size()) - 1;
  }
}
