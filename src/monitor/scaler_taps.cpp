// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/scaler_taps.h"

namespace {

// The blended rows are most of the monitor's work, so this one loop is built for vector code, and for
// the wider vectors of processors that have them (chosen at the first call, not by the loader:
// sanitizers run before it).
inline __attribute__((always_inline)) void MixBytes(const uint8_t* __restrict a, const uint8_t* __restrict b,
                                                    uint8_t* __restrict out, int bytes, uint32_t weight) {
  const uint16_t w = static_cast<uint16_t>(weight), keep = static_cast<uint16_t>(256 - weight);
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>((a[i] * keep + b[i] * w) >> 8);
}

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
// GCC on x86-64: the loop at O3, once for plain x86-64 and once for AVX2.
__attribute__((optimize("O3"))) void MixBytesPlain(const uint8_t* __restrict a, const uint8_t* __restrict b,
                                                   uint8_t* __restrict out, int bytes, uint32_t weight) {
  MixBytes(a, b, out, bytes, weight);
}
__attribute__((optimize("O3"), target("avx2"))) void MixBytesAvx2(const uint8_t* __restrict a,
                                                                  const uint8_t* __restrict b,
                                                                  uint8_t* __restrict out, int bytes,
                                                                  uint32_t weight) {
  MixBytes(a, b, out, bytes, weight);
}
#endif

}  // namespace

void BlendRows(const uint32_t* a, const uint32_t* b, uint32_t* out, int count, uint32_t weight) {
  const auto* a8 = reinterpret_cast<const uint8_t*>(a);
  const auto* b8 = reinterpret_cast<const uint8_t*>(b);
  auto* out8 = reinterpret_cast<uint8_t*>(out);
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  (avx2 ? MixBytesAvx2 : MixBytesPlain)(a8, b8, out8, count * 4, weight);
#else
  // Elsewhere (clang makes the browser build) the loop as the compiler builds it.
  MixBytes(a8, b8, out8, count * 4, weight);
#endif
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
