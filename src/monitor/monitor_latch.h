// SPDX-License-Identifier: GPL-3.0-or-later
// The latch between the adapter and a monitor: a copy of what the adapter shows, taken as the intro's
// waits cross into a new emulated refresh (and when the mode changes), and taken in turn by the monitor,
// on the intro's own thread or on another. A copy is made only when the adapter shows something else
// than the latest one. Three states take turns, so that nothing is copied but the adapter itself: the
// latest latched one (only ever replaced by Latch), the one the monitor took last (only ever moved to
// the latest under the lock), and the one captured into, which is neither.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "monitor/monitor_state.h"

class MonitorLatch {
 public:
  // The refresh of the last Latch (-1 before the first): a host latches at the first wait into each.
  int64_t LatchedRefresh() const { return latched_refresh_; }

  // Latches what the adapter shows now, for this refresh: true when it was new (something else than the
  // latest latched state, or the first). With monitor_done, the monitor runs on this thread and is done
  // with what it took: the latest state is captured into again.
  bool Latch(int64_t refresh, bool monitor_done = false);

  // The monitor takes the latest latched state; nullptr when nothing new arrived since it last took one.
  // The state stays as it is (Latch neither writes nor reuses it) until the next Take, unless Latch is
  // told the monitor is done with it.
  const MonitorState* Take();
  // The frames presented when the state Take gave last was latched.
  uint32_t TakenFrames() const { return taken_frames_; }

 private:
  int64_t latched_refresh_ = -1;
  std::mutex mutex_;
  MonitorState states_[3];
  uint32_t frames_[3] = {};
  int latest_ = 0;  // written by the latching thread only, under the lock
  int held_ = -1;   // written by the monitor only, under the lock
  std::atomic<uint64_t> latched_generation_{0};
  uint64_t taken_generation_ = 0;
  uint32_t taken_frames_ = 0;
};
