// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/timer.h"

#include "platform/host.h"

namespace {

// A pause that starts within this much of the previous pause's end continues from that end: the program
// was only running late (a busy machine, a late wake-up, the work between two pauses), and the lost time
// is made up by the pauses that follow. A longer gap is a stall (a stopped process, a suspended
// machine): the pause then starts from now, so that nothing hurries to catch up.
constexpr int64_t kPauseContinuationNs = 250'000'000;

int64_t last_pause_end_ns = -1;

}  // namespace

void PauseMs(uint16_t ms) {
  if (ms == 0) return;
  Host& host = CurrentHost();
  host.OnPause(ms);
  const int64_t now = host.NowNs();
  const bool continues =
      last_pause_end_ns >= 0 && now >= last_pause_end_ns && now - last_pause_end_ns <= kPauseContinuationNs;
  const int64_t start = continues ? last_pause_end_ns : now;
  last_pause_end_ns = start + int64_t{ms} * 1'000'000;
  host.WaitUntilNs(last_pause_end_ns);
}

void EndPauseRun() { last_pause_end_ns = -1; }

void ResetTimer() { last_pause_end_ns = -1; }
