// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/monitor_latch.h"

#include "platform/display.h"

// Unless the monitor is done, a capture fills a spare slot outside the lock and is published by
// moving latest_; Take then compares generation counts to tell new from taken. Generation 0 forces
// the first capture.
bool MonitorLatch::Latch(int64_t refresh, bool monitor_done) {
  latched_refresh_ = refresh;
  if (latched_generation_ != 0 && AdapterShows(states_[latest_])) return false;
  if (monitor_done) {
    CaptureMonitorState(states_[latest_]);
    frames_[latest_] = PresentedFrames();
    ++latched_generation_;
    return true;
  }
  // Two slots at most are excluded, so with latest 0 and held 1 this ends at 2.
  int scratch = 0;
  {
    std::lock_guard lock(mutex_);
    while (scratch == latest_ || scratch == held_) ++scratch;
  }
  CaptureMonitorState(states_[scratch]);
  frames_[scratch] = PresentedFrames();
  {
    std::lock_guard lock(mutex_);
    latest_ = scratch;
    ++latched_generation_;
  }
  return true;
}

const MonitorState* MonitorLatch::Take() {
  std::lock_guard lock(mutex_);
  if (latched_generation_ == taken_generation_) return nullptr;
  taken_generation_ = latched_generation_;
  held_ = latest_;
  taken_frames_ = frames_[latest_];
  return &states_[latest_];
}
