// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor's work per displayed refresh: the adapter state to RGB, and the prescale + linear fit to
// common window sizes (what the software-renderer path does for every new picture), also over the
// animated screen's own frames.
#include <benchmark/benchmark.h>

#include <vector>

#include "effects/logo_pan.h"
#include "effects/orbit_letters.h"
#include "effects/pager.h"
#include "effects/starfield.h"
#include "effects/wave_tables.h"
#include "intro/run_intro.h"
#include "monitor/monitor_image.h"
#include "resources/picture.h"
#include "synthetic_animation.h"

namespace {

MonitorState GraphicsState() {
  MonitorState state;
  state.mode = kModeGraphics;
  for (int i = 0; i < kScreenBytes; ++i) state.pixels[i] = static_cast<uint8_t>(i * 7 + i / 320);
  for (int i = 0; i < kPaletteEntries; ++i) {
    state.palette[i] = DacColor{uint8_t(i & 63), uint8_t((i >> 2) & 63), uint8_t((255 - i) & 63)};
  }
  return state;
}

MonitorState TextState() {
  MonitorState state;
  state.mode = kModeText;
  for (int i = 0; i < kTextRows * kTextColumns; ++i) state.text[i] = TextCell{uint8_t(32 + i % 90), 0x1F};
  state.cursor_lit = true;
  return state;
}

void BM_RenderGraphics(benchmark::State& bench) {
  const MonitorState state = GraphicsState();
  std::vector<uint32_t> argb;
  int w = 0, h = 0;
  for (auto _ : bench) {
    RenderMonitorImage(state, argb, w, h);
    benchmark::DoNotOptimize(argb.data());
  }
}
BENCHMARK(BM_RenderGraphics);

void BM_RenderText(benchmark::State& bench) {
  const MonitorState state = TextState();
  std::vector<uint32_t> argb;
  int w = 0, h = 0;
  for (auto _ : bench) {
    RenderMonitorImage(state, argb, w, h);
    benchmark::DoNotOptimize(argb.data());
  }
}
BENCHMARK(BM_RenderText);

// Render + scale to a w x h output, as the window does for each new graphics picture.
void BM_ShowGraphics(benchmark::State& bench) {
  const int out_w = static_cast<int>(bench.range(0)), out_h = static_cast<int>(bench.range(1));
  const MonitorState state = GraphicsState();
  std::vector<uint32_t> argb, out(static_cast<size_t>(out_w) * out_h);
  MonitorScaler scaler;
  int w = 0, h = 0;
  for (auto _ : bench) {
    RenderMonitorImage(state, argb, w, h);
    scaler.Scale(argb.data(), w, h, out.data(), out_w, out_w, out_h);
    benchmark::DoNotOptimize(out.data());
  }
  bench.SetItemsProcessed(bench.iterations() * out_w * out_h);
}
BENCHMARK(BM_ShowGraphics)->Args({640, 480})->Args({1280, 960})->Args({1440, 1080})->Args({1920, 1440});

void BM_ShowText(benchmark::State& bench) {
  const int out_w = static_cast<int>(bench.range(0)), out_h = static_cast<int>(bench.range(1));
  const MonitorState state = TextState();
  std::vector<uint32_t> argb, out(static_cast<size_t>(out_w) * out_h);
  MonitorScaler scaler;
  int w = 0, h = 0;
  for (auto _ : bench) {
    RenderMonitorImage(state, argb, w, h);
    scaler.Scale(argb.data(), w, h, out.data(), out_w, out_w, out_h);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ShowText)->Args({640, 480})->Args({1280, 960});

// The animated screen's kind of change from one refresh to the next: the lower half (the logo) pans by
// a pixel, and a hundred stars move, as ScaleIndexed redoes it at the output size.
void BM_ShowAnimatedGraphics(benchmark::State& bench) {
  const int out_w = static_cast<int>(bench.range(0)), out_h = static_cast<int>(bench.range(1));
  MonitorState state = GraphicsState();
  std::vector<uint32_t> out(static_cast<size_t>(out_w) * out_h);
  uint32_t colours[kPaletteEntries];
  PaletteToArgb(state.palette, colours);
  std::vector<PictureRect> changed;
  MonitorScaler scaler;
  uint32_t frame = 0;
  for (auto _ : bench) {
    ++frame;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) state.pixels[y * kScreenWidth + x] = 0;
    }
    for (int star = 0; star < 100; ++star) {
      const uint32_t at = (star * 2654435761u + frame * (star % 3 + 1)) % (100 * kScreenWidth);
      state.pixels[at] = static_cast<uint8_t>(15 + star % 16);
    }
    for (int y = 100; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        state.pixels[y * kScreenWidth + x] =
            static_cast<uint8_t>(((x + frame) / 8 + y / 10) % 7 == 0 ? 40 + y % 8 : 0);
      }
    }
    changed.clear();
    scaler.ScaleIndexed(state.pixels, colours, out.data(), out_w, out_w, out_h, changed);
    benchmark::DoNotOptimize(out.data());
  }
  bench.SetItemsProcessed(bench.iterations() * out_w * out_h);
}
BENCHMARK(BM_ShowAnimatedGraphics)->Args({640, 480})->Args({1280, 960})->Args({933, 700});

// The animated screen itself, frame after frame (logo pan, stars, letters, pager, signature over a logo
// like the real one), from its colour indices to the output, as the window shows each refresh.
void BM_ShowIntroAnimation(benchmark::State& bench) {
  const int out_w = static_cast<int>(bench.range(0)), out_h = static_cast<int>(bench.range(1));
  uint8_t* const intro_frame = PrepareSyntheticAnimation();
  const MonitorState palette_source = GraphicsState();
  uint32_t colours[kPaletteEntries];
  PaletteToArgb(palette_source.palette, colours);
  std::vector<uint32_t> out(static_cast<size_t>(out_w) * out_h);
  std::vector<PictureRect> changed;
  MonitorScaler scaler;
  for (auto _ : bench) {
    bench.PauseTiming();
    ComposeAnimationFrame();
    bench.ResumeTiming();
    changed.clear();
    scaler.ScaleIndexed(intro_frame, colours, out.data(), out_w, out_w, out_h, changed);
    benchmark::DoNotOptimize(out.data());
  }
  bench.SetItemsProcessed(bench.iterations() * out_w * out_h);
}
BENCHMARK(BM_ShowIntroAnimation)->Args({640, 480})->Args({1280, 960})->Args({1024, 768});

void BM_CaptureAndCompare(benchmark::State& bench) {
  MonitorState a = GraphicsState(), b;
  for (auto _ : bench) {
    benchmark::DoNotOptimize(AdapterShows(a));
    CaptureMonitorState(b);
    benchmark::DoNotOptimize(b.pixels);
  }
}
BENCHMARK(BM_CaptureAndCompare);

}  // namespace
