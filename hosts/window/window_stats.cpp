// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/window/window_stats.h"

#include <cstdio>
#include <cstdlib>

#include "hosts/os/os_services.h"
#include "platform/display.h"

namespace {

// Taken as the program starts (with its static objects, before main), for figures from the start.
const int64_t process_start_ns = MonotonicNs();

}  // namespace

// Only the variable's presence counts: set to 0, it still turns the figures on.
WindowStats::WindowStats() : enabled_(std::getenv("INTRO_WINDOW_STATS") != nullptr) {}

void WindowStats::PictureShown() {
  // The initial -1 marks that no picture has been noted yet, so later calls leave the first
  // figures alone.
  if (first_picture_ns_ >= 0 || !enabled_) return;
  first_picture_ns_ = MonotonicNs() - process_start_ns;
  first_picture_realtime_ns_ = RealtimeNs();
}

void WindowStats::Print(const WindowHost& host, const char* presenter, uint64_t shown) const {
  if (!enabled_) return;
  const WindowHost::Stats presents = host.PresentStats();
  const double span_s = static_cast<double>(presents.last_present_ns - presents.first_present_ns) / 1e9;
  // N frames span N - 1 intervals: 61 frames over 1 s give 60 Hz. The guard keeps the unsigned
  // subtraction from wrapping at 0 frames and avoids dividing by a zero span.
  const double rate_hz = presents.frames > 1 && span_s > 0 ? (presents.frames - 1) / span_s : 0.0;
  // If no picture was shown, the realtime figure is still 0.
  std::fprintf(
      stderr,
      "window stats: frames %u over %.3f s, %.4f Hz (refresh %.4f Hz); pictures shown %llu through the %s; "
      "first picture %.1f ms after the process started (realtime %lld ns)\n",
      presents.frames, span_s, rate_hz, kRefreshHz, static_cast<unsigned long long>(shown), presenter,
      static_cast<double>(first_picture_ns_) / 1e6, static_cast<long long>(first_picture_realtime_ns_));
}
