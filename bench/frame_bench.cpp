// SPDX-License-Identifier: GPL-3.0-or-later
// One animated frame as the frame loop composes it (logo, pan step, stars, orbiting letters, pager
// line, signature), each pass alone, and a plain 64,000-byte memset in the same run for scale.
// Target: the whole frame within 20 us median and within 3x of the memset (bench/report).
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>

#include "effects/logo_pan.h"
#include "effects/orbit_letters.h"
#include "effects/pager.h"
#include "effects/starfield.h"
#include "effects/wave_tables.h"
#include "font/font.h"
#include "intro/run_intro.h"
#include "platform/display.h"
#include "resources/picture.h"
#include "synthetic_animation.h"

namespace {

// Set by PrepareAnimation in each benchmark, not while globals are made: the passes' state (the pager's
// texts among it) is made with the other globals, in an order this file does not choose.
uint8_t* frame_buffer = nullptr;

void PrepareAnimation() { frame_buffer = PrepareSyntheticAnimation(); }

void BM_WholeFrame(benchmark::State& state) {
  PrepareAnimation();
  for (auto _ : state) {
    ComposeAnimationFrame();
    benchmark::DoNotOptimize(frame_buffer);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WholeFrame)->Repetitions(15)->ReportAggregatesOnly(true);

// A frame while the longest pager line (29 characters) is on show.
void BM_WholeFrameLongestLine(benchmark::State& state) {
  PrepareAnimation();
  for (auto _ : state) {
    PagerIndex = 3;
    ComposeAnimationFrame();
    benchmark::DoNotOptimize(frame_buffer);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WholeFrameLongestLine)->Repetitions(15)->ReportAggregatesOnly(true);

void BM_Memset64000(benchmark::State& state) {
  PrepareAnimation();
  uint8_t value = 0;
  for (auto _ : state) {
    std::memset(frame_buffer, value++, kScreenBytes);
    benchmark::DoNotOptimize(frame_buffer);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memset64000)->Repetitions(15)->ReportAggregatesOnly(true);

void BM_DrawLogoAndStepPan(benchmark::State& state) {
  PrepareAnimation();
  for (auto _ : state) {
    DrawLogo();
    StepPan();
    benchmark::DoNotOptimize(frame_buffer);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawLogoAndStepPan)->Repetitions(15)->ReportAggregatesOnly(true);

void BM_StepStars(benchmark::State& state) {
  PrepareAnimation();
  DrawLogo();
  for (auto _ : state) {
    StepStars();
    benchmark::DoNotOptimize(frame_buffer);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StepStars)->Repetitions(15)->ReportAggregatesOnly(true);

void BM_DrawOrbitLetters(benchmark::State& state) {
  PrepareAnimation();
  for (auto _ : state) {
    DrawOrbitLetters();
    benchmark::DoNotOptimize(frame_buffer);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawOrbitLetters)->Repetitions(15)->ReportAggregatesOnly(true);

void BM_DrawPagerLongestLine(benchmark::State& state) {
  PrepareAnimation();
  for (auto _ : state) {
    PagerIndex = 3;
    DrawPagerLine();
    benchmark::DoNotOptimize(frame_buffer);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawPagerLongestLine)->Repetitions(15)->ReportAggregatesOnly(true);

void BM_DrawSignature(benchmark::State& state) {
  PrepareAnimation();
  for (auto _ : state) {
    DrawSignature();
    benchmark::DoNotOptimize(frame_buffer);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawSignature)->Repetitions(15)->ReportAggregatesOnly(true);

}  // namespace
