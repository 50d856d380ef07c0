// SPDX-License-Identifier: GPL-3.0-or-later
// Floors for showing a 320x200 picture of colour indices at any output size, written for the benchmarks
// from the scaling rules alone: they share no code with the intro, so that what they cost is a measure
// the intro's own choices cannot move.
//
// Both redo only what changed since the previous picture (16-pixel chunks of each source row, the whole
// picture when the colours change), build each changed source row across the output width once, and
// copy it to every output row that repeats it.
//   Nearest: output pixel o shows source pixel o * source_size / output_size, on both axes.
//   Blend:   the picture repeated p times on each axis (p the least whole number that reaches the output
//            size), then sampled linearly at u = (o + 1/2) * source_size * p / output_size - 1/2, the
//            weight of the right (lower) neighbour rounded to 1/256; a channel mixes as
//            (left * (256 - weight) + right * weight) / 256 rounded down; across first, then down.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace floors {

constexpr int kSourceWidth = 320;
constexpr int kSourceHeight = 200;
constexpr int kChunk = 16;
constexpr int kChunksPerRow = kSourceWidth / kChunk;

// One output column (or row): it shows source pixel `left`, or mixes it with `right`.
struct Sample {
  int left = 0;
  int right = 0;
  int weight = 0;  // of `right`, in 256ths
};

inline std::vector<Sample> NearestSamples(int source, int output) {
  std::vector<Sample> samples(static_cast<size_t>(output));
  for (int o = 0; o < output; ++o) {
    const int s = static_cast<int>(int64_t{o} * source / output);
    samples[static_cast<size_t>(o)] = Sample{s, s, 0};
  }
  return samples;
}

inline int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

inline std::vector<Sample> BlendSamples(int source, int output) {
  const int repeat = output <= source ? 1 : (output + source - 1) / source;
  const int64_t big = int64_t{source} * repeat;  // pixels of the repeated picture
  std::vector<Sample> samples(static_cast<size_t>(output));
  for (int o = 0; o < output; ++o) {
    // u = num / den in the repeated picture's pixels.
    const int64_t num = (2 * int64_t{o} + 1) * big - output, den = 2 * int64_t{output};
    int64_t at = FloorDiv(num, den);
    int64_t weight = ((num - at * den) * 512 + den) / (2 * den);  // rounded half up
    if (weight >= 256) {
      at += 1;
      weight = 0;
    }
    if (at < 0) at = 0, weight = 0;
    if (at >= big - 1) at = big - 1, weight = 0;
    Sample sample{static_cast<int>(at / repeat), static_cast<int>((at + 1) / repeat),
                  static_cast<int>(weight)};
    if (sample.right >= source) sample.right = sample.left;
    if (sample.right == sample.left) sample.weight = 0;
    samples[static_cast<size_t>(o)] = sample;
  }
  return samples;
}

inline uint32_t Mix(uint32_t left, uint32_t right, int weight) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t l = (left >> shift) & 0xFF, r = (right >> shift) & 0xFF;
    out |= ((l * static_cast<uint32_t>(256 - weight) + r * static_cast<uint32_t>(weight)) >> 8) << shift;
  }
  return out;
}

// Two rows of pixels mixed channel by channel, built for vector code.
__attribute__((target_clones("avx2", "default"))) inline void MixRows(const uint32_t* __restrict top,
                                                                      const uint32_t* __restrict bottom,
                                                                      uint32_t* __restrict out, int count,
                                                                      int weight) {
  const auto* a = reinterpret_cast<const uint8_t*>(top);
  const auto* b = reinterpret_cast<const uint8_t*>(bottom);
  auto* o = reinterpret_cast<uint8_t*>(out);
  const uint16_t keep = static_cast<uint16_t>(256 - weight), take = static_cast<uint16_t>(weight);
  for (int i = 0; i < count * 4; ++i) o[i] = static_cast<uint8_t>((a[i] * keep + b[i] * take) >> 8);
}

// The floor's scaler: Show() draws a picture into out (pitch in pixels), assuming out holds the
// previous picture shown there; the columns drawn in each output row are [drawn_lo[y], drawn_hi[y]).
class ScaleFloor {
 public:
  ScaleFloor(int width, int height, bool blend)
      : drawn_lo(static_cast<size_t>(height)),
        drawn_hi(static_cast<size_t>(height)),
        width_(width),
        height_(height),
        columns_(blend ? BlendSamples(kSourceWidth, width) : NearestSamples(kSourceWidth, width)),
        rows_(blend ? BlendSamples(kSourceHeight, height) : NearestSamples(kSourceHeight, height)),
        built_(static_cast<size_t>(kSourceHeight) * width) {
    // The output columns that depend on each chunk of a source row.
    for (int c = 0; c < kChunksPerRow; ++c) {
      chunk_lo_[c] = width;
      chunk_hi_[c] = 0;
    }
    for (int x = 0; x < width; ++x) {
      const Sample& s = columns_[static_cast<size_t>(x)];
      for (const int source : {s.left, s.right}) {
        const int c = source / kChunk;
        chunk_lo_[c] = std::min(chunk_lo_[c], x);
        chunk_hi_[c] = std::max(chunk_hi_[c], x + 1);
      }
    }
  }

  void Show(const uint8_t* picture, const uint32_t* colours, uint32_t* out, int pitch) {
    const bool all = first_ || std::memcmp(colours, colours_, sizeof colours_) != 0;
    std::memcpy(colours_, colours, sizeof colours_);
    first_ = false;
    // Each changed source row built across, where it changed.
    for (int y = 0; y < kSourceHeight; ++y) {
      const uint8_t* row = picture + y * kSourceWidth;
      uint8_t* old = previous_ + y * kSourceWidth;
      uint32_t mask = 0;
      for (int c = 0; c < kChunksPerRow; ++c) {
        if (all || std::memcmp(row + c * kChunk, old + c * kChunk, kChunk) != 0) mask |= 1u << c;
      }
      changed_[y] = mask;
      if (mask == 0) continue;
      std::memcpy(old, row, kSourceWidth);
      uint32_t* built = &built_[static_cast<size_t>(y) * width_];
      ForEachSpan(mask, [&](int lo, int hi) {
        for (int x = lo; x < hi; ++x) {
          const Sample& s = columns_[static_cast<size_t>(x)];
          const uint32_t left = colours[row[s.left]];
          built[x] = s.weight == 0 ? left : Mix(left, colours[row[s.right]], s.weight);
        }
      });
    }
    // Each output row copied (or mixed) from its built rows, where they changed.
    for (int y = 0; y < height_; ++y) {
      const Sample& s = rows_[static_cast<size_t>(y)];
      const uint32_t mask = changed_[s.left] | (s.weight != 0 ? changed_[s.right] : 0);
      drawn_lo[static_cast<size_t>(y)] = drawn_hi[static_cast<size_t>(y)] = 0;
      if (mask == 0) continue;
      uint32_t* line = out + static_cast<size_t>(y) * pitch;
      const uint32_t* top = &built_[static_cast<size_t>(s.left) * width_];
      const uint32_t* bottom = &built_[static_cast<size_t>(s.right) * width_];
      ForEachSpan(mask, [&](int lo, int hi) {
        if (drawn_hi[static_cast<size_t>(y)] == 0) drawn_lo[static_cast<size_t>(y)] = lo;
        drawn_hi[static_cast<size_t>(y)] = hi;
        if (s.weight == 0) {
          std::memcpy(line + lo, top + lo, sizeof(uint32_t) * static_cast<size_t>(hi - lo));
        } else {
          MixRows(top + lo, bottom + lo, line + lo, hi - lo, s.weight);
        }
      });
    }
  }

  std::vector<int> drawn_lo, drawn_hi;

 private:
  // fn(lo, hi) for the output columns of each run of set bits in a chunk mask.
  template <typename Fn>
  void ForEachSpan(uint32_t mask, Fn&& fn) const {
    int c = 0;
    while (c < kChunksPerRow) {
      if ((mask >> c & 1) == 0) {
        ++c;
        continue;
      }
      int end = c;
      int lo = width_, hi = 0;
      while (end < kChunksPerRow && (mask >> end & 1) != 0) {
        lo = std::min(lo, chunk_lo_[end]);
        hi = std::max(hi, chunk_hi_[end]);
        ++end;
      }
      if (lo < hi) fn(lo, hi);
      c = end;
    }
  }

  int width_, height_;
  std::vector<Sample> columns_, rows_;
  std::vector<uint32_t> built_;  // each source row across the output width
  int chunk_lo_[kChunksPerRow] = {}, chunk_hi_[kChunksPerRow] = {};
  uint8_t previous_[kSourceWidth * kSourceHeight] = {};
  uint32_t changed_[kSourceHeight] = {};
  uint32_t colours_[256] = {};
  bool first_ = true;
};

}  // namespace floors
