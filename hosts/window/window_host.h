// SPDX-License-Identifier: GPL-3.0-or-later
// The Host of the window: the intro's clock and waits on the system's monotonic clock, the key queue's
// wake-ups, the terminal copy of the console, and the latch through which the monitor sees what the
// adapter shows. The monitor either runs on a thread of its own, woken when there is something new to
// show, or serves the window in the intro's own waits, on the intro's thread (served_window.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "monitor/monitor_latch.h"
#include "monitor/monitor_state.h"
#include "platform/host.h"

// The monitor thread's wake-up, where the monitor has a thread of its own (its toolkit's way: an SDL
// event, say); none until set. Set before the intro thread starts.
void SetMonitorWake(void (*wake)());
void WakeMonitor();

// At exit: ends the mirrored text's last line, so that what the shell prints next starts on a line of
// its own. Safe in a signal handler (stdout is flushed after every mirrored write).
void FinishMirroredLine();

// What serves the window while the intro waits, when both run on one thread: input, redraws, and the
// state latched as the wait began.
class WindowServer {
 public:
  virtual ~WindowServer() = default;
  // Serves the window until the host's clock reaches until_ns or, when until_key, a key is waiting.
  virtual void ServeUntil(int64_t until_ns, bool until_key) = 0;
  // Serves what is waiting now (input, a close, a redraw, the cursor's blink) without waiting.
  virtual void ServeNow() = 0;
};

class WindowHost : public Host {
 public:
  WindowHost();

  int64_t NowNs() override;
  void WaitUntilNs(int64_t t_ns) override;
  void WaitForKey() override;
  void OnText(int row, std::string_view text, bool line_break) override;
  // A line on standard error, begun with the name set here (the one the intro was started as).
  void OnNote(std::string_view line) override;
  void SetNoteName(std::string name) { note_name_ = std::move(name); }
  void OnVideoMode(uint8_t mode) override;
  void OnPresent(uint32_t frame) override;
  // Served in the waits, the window is also served every few milliseconds while the intro is busy
  // between waits (a long release check): a close ends the program then too.
  void Busy() override;

  // From now on the intro's waits serve the window through server, on the intro's thread (nullptr: the
  // monitor has a thread of its own again).
  void ServeInWaits(WindowServer* server) { server_ = server; }

  // Whether the monitor shows anything: while it does not, new states are latched without waking it.
  void MonitorWatching(bool watching) { monitor_watching_.store(watching, std::memory_order_relaxed); }
  // Whether the monitor comes by itself at the next refresh for what was latched for it (the picture
  // keeps changing): new states are then latched without waking it.
  void MonitorComesByItself(bool comes) { monitor_comes_.store(comes); }

  // The monitor thread posted a key or the break: a WaitForKey in progress returns.
  void KeyPosted();

  // The monitor thread takes the latest latched state; nullptr when nothing new arrived. The state stays
  // as it is (the intro thread neither writes nor reuses it) until the next TakeLatched.
  const MonitorState* TakeLatched();

  // Before the intro thread starts: the adapter as it is at power-on.
  void LatchInitialState() { Latch(0); }

  struct Stats {
    uint32_t frames = 0;
    int64_t first_present_ns = 0;
    int64_t last_present_ns = 0;
  };
  Stats PresentStats() const;

 private:
  void Latch(int64_t refresh);

  const int64_t start_ns_;
  std::string note_name_ = "intro";
  WindowServer* server_ = nullptr;
  int64_t next_busy_serve_ns_ = 0;  // on the system's clock
  MonitorLatch latch_;
  std::mutex key_mutex_;
  std::condition_variable key_cv_;
  std::atomic<bool> monitor_watching_{true};
  std::atomic<bool> monitor_comes_{false};
  std::atomic<uint32_t> presented_{0};
  std::atomic<int64_t> first_present_ns_{0};
  std::atomic<int64_t> last_present_ns_{0};
};
