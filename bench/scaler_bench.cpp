// SPDX-License-Identifier: GPL-3.0-or-later
// The changed-parts scaler (MonitorScaler::ScaleIndexed) over a run of the animated screen's frames,
// side by side with the floors of bench/floors/scale_floors.h (written from the scaling rules alone,
// no code shared with the intro) scaling the same frames to the same sizes: plain nearest neighbour,
// and the same exact blends. Before timing, the scaler's pixels are checked against the blend floor's
// for the whole run (a mismatch fails the benchmark: the two were written apart from one rule).
// Target: the scaler within 1.2x of the floors' loop at every size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "floors/scale_floors.h"
#include "monitor/monitor_colours.h"
#include "monitor/monitor_scaler.h"
#include "synthetic_animation.h"

namespace {

constexpr int kFrames = 280;  // more than a full turn of the vertical pan

struct Run {
  std::vector<uint8_t> frames;  // kFrames pictures of kScreenBytes indices
  uint32_t colours[kPaletteEntries] = {};
};

const Run& TheRun() {
  static const Run run = [] {
    Run r;
    uint8_t* frame = PrepareSyntheticAnimation();
    r.frames.resize(static_cast<size_t>(kFrames) * kScreenBytes);
    for (int f = 0; f < kFrames; ++f) {
      ComposeAnimationFrame();
      std::memcpy(&r.frames[static_cast<size_t>(f) * kScreenBytes], frame, kScreenBytes);
    }
    std::array<DacColor, kPaletteEntries> palette{};
    for (int i = 0; i < kPaletteEntries; ++i) {
      palette[static_cast<size_t>(i)] =
          DacColor{uint8_t(i & 63), uint8_t((i * 5 + 11) & 63), uint8_t((255 - i) & 63)};
    }
    PaletteToArgb(palette, r.colours);
    return r;
  }();
  return run;
}

const uint8_t* Frame(int f) { return &TheRun().frames[static_cast<size_t>(f % kFrames) * kScreenBytes]; }

// Whether the scaler and the blend floor give the same pixels over the whole run.
bool SamePixels(int w, int h) {
  std::vector<uint32_t> a(static_cast<size_t>(w) * h), b(a.size());
  MonitorScaler scaler;
  floors::ScaleFloor floor(w, h, true);
  std::vector<PictureRect> changed;
  for (int f = 0; f < kFrames; ++f) {
    scaler.ScaleIndexed(Frame(f), TheRun().colours, a.data(), w, w, h, changed);
    floor.Show(Frame(f), TheRun().colours, b.data(), w);
    if (a != b) return false;
  }
  return true;
}

void BM_ChangedPartsScaler(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  if (!SamePixels(w, h)) {
    state.SkipWithError("the scaler's pixels differ from the blend floor's");
    return;
  }
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  MonitorScaler scaler;
  std::vector<PictureRect> changed;
  int f = 0;
  for (auto _ : state) {
    changed.clear();
    scaler.ScaleIndexed(Frame(f++), TheRun().colours, out.data(), w, w, h, changed);
    benchmark::DoNotOptimize(out.data());
  }
}

void FloorLoop(benchmark::State& state, bool blend) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  floors::ScaleFloor floor(w, h, blend);
  int f = 0;
  for (auto _ : state) {
    floor.Show(Frame(f++), TheRun().colours, out.data(), w);
    benchmark::DoNotOptimize(out.data());
  }
}
void BM_NearestFloor(benchmark::State& state) { FloorLoop(state, false); }
void BM_BlendFloor(benchmark::State& state) { FloorLoop(state, true); }

void Sizes(benchmark::internal::Benchmark* b) {
  for (const auto& [w, h] : {std::pair{640, 480}, {1024, 768}, {1280, 960}, {1920, 1440}}) b->Args({w, h});
  b->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_ChangedPartsScaler)->Apply(Sizes);
BENCHMARK(BM_NearestFloor)->Apply(Sizes);
BENCHMARK(BM_BlendFloor)->Apply(Sizes);

}  // namespace
