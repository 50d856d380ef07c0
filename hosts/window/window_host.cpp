// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/window/window_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "hosts/os/os_services.h"
#include "platform/display.h"
#include "platform/keyboard.h"

namespace {

std::atomic<void (*)()> monitor_wake{nullptr};

// Whether the text mirrored to standard output stopped in the middle of a line.
std::atomic<bool> stdout_mid_line{false};

}  // namespace

void SetMonitorWake(void (*wake)()) { monitor_wake = wake; }

void WakeMonitor() {
  if (void (*wake)() = monitor_wake.load()) wake();
}

void FinishMirroredLine() {
  if (stdout_mid_line.exchange(false)) WriteTerminal("\n");
}

WindowHost::WindowHost() : start_ns_(MonotonicNs()) {}

int64_t WindowHost::NowNs() { return MonotonicNs() - start_ns_; }

void WindowHost::WaitUntilNs(int64_t t_ns) {
  const int64_t refresh = RetraceIndexAt(std::max<int64_t>(t_ns, 0));
  // Served in the waits, the adapter is looked at by every wait (nothing changes it while one lasts);
  // else by the first wait into each refresh, which is what the monitor thread shows from then on.
  if (server_ != nullptr || refresh != latch_.LatchedRefresh()) Latch(refresh);
  // The frame loop waits for a retrace to start and at once for it to end: a wait for the start sleeps
  // on to the end, so that one wake-up does for both (to the program it is a wake-up 64 us late).
  const int64_t wake_ns = t_ns > 0 && RetraceStartNs(refresh) == t_ns ? t_ns + kRetraceLengthNs : t_ns;
  if (server_ != nullptr) {
    server_->ServeUntil(wake_ns, false);
    return;
  }
  // Sleep to the absolute deadline, so that wake-up delays never add up.
  SleepUntilMonotonicNs(start_ns_ + wake_ns);
}

void WindowHost::WaitForKey() {
  const int64_t refresh = RetraceIndexAt(NowNs());
  if (server_ != nullptr || refresh != latch_.LatchedRefresh()) Latch(refresh);
  if (server_ != nullptr) {
    server_->ServeUntil(NowNs() + 100'000'000, true);
    return;
  }
  std::unique_lock lock(key_mutex_);
  key_cv_.wait_for(lock, std::chrono::milliseconds(100), [] { return KeyWaiting(); });
}

void WindowHost::OnText(int /*row*/, std::string_view text, bool line_break) {
  std::fflush(stdout);  // anything the program printed through stdio comes first
  WriteTerminal(text);
  if (line_break) WriteTerminal("\n");
  if (line_break || !text.empty()) stdout_mid_line = !line_break;
}

void WindowHost::OnNote(std::string_view line) {
  std::fprintf(stderr, "%s: %.*s\n", note_name_.c_str(), static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

void WindowHost::OnVideoMode(uint8_t) { Latch(RetraceIndexAt(NowNs())); }

void WindowHost::OnPresent(uint32_t frame) {
  const int64_t now = NowNs();
  if (frame == 1) first_present_ns_ = now;
  last_present_ns_ = now;
  presented_ = frame;
}

void WindowHost::Busy() {
  if (server_ == nullptr) return;
  // One look at the clock per call; the window is served at most every kBusyServeNs.
  constexpr int64_t kBusyServeNs = 5'000'000;
  const int64_t now = MonotonicNs();
  if (now < next_busy_serve_ns_) return;
  next_busy_serve_ns_ = now + kBusyServeNs;
  server_->ServeNow();
}

void WindowHost::KeyPosted() {
  std::lock_guard lock(key_mutex_);
  key_cv_.notify_all();
}

const MonitorState* WindowHost::TakeLatched() { return latch_.Take(); }

WindowHost::Stats WindowHost::PresentStats() const {
  return Stats{presented_.load(), first_present_ns_.load(), last_present_ns_.load()};
}

// A copy of what the adapter shows from now on (when it shows something new); the monitor thread is
// woken only then. When the window is served in the waits, the monitor is done with what it took before
// the intro goes on.
void WindowHost::Latch(int64_t refresh) {
  if (!latch_.Latch(refresh, server_ != nullptr) || server_ != nullptr) return;
  if (monitor_watching_.load(std::memory_order_relaxed) && !monitor_comes_.load()) WakeMonitor();
}
