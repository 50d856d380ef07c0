// SPDX-License-Identifier: GPL-3.0-or-later
// The headless host: a virtual clock that starts at 0 and moves only when the intro waits
// (PauseMs(n) advances exactly n ms, the retrace waits advance to the next retrace start or end), a
// scripted key, and a timeline of what the intro did. Tests and `introtool record` run on it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"

struct KeyScript {
  enum class Trigger { kAfterFrame, kAtMs, kNever };
  Trigger trigger = Trigger::kAfterFrame;
  uint32_t after_frame = 700;  // pending right after this frame is presented (0: before the first test)
  int64_t at_ns = 0;           // pending from this virtual time on
  bool is_break = false;       // the break keystroke instead of a character
  uint8_t ch = ' ';
};

struct TimelineEvent {
  int64_t t_ns = 0;
  std::string event;  // mode, palette, pause, present, key_pending, key_take, text, exit
  int64_t value = 0;  // mode, count, ms, frame, code or row (1-based: the cursor's row when the write began)
  std::string text;   // for text events
};

class HeadlessHost : public Host {
 public:
  explicit HeadlessHost(KeyScript keys = {});

  int64_t NowNs() override { return now_ns_; }
  void WaitUntilNs(int64_t t_ns) override;
  void PumpInput() override;
  // TakeKey with no key pending: with a key due at a virtual time, the clock moves on to it; when the
  // script can never deliver one, a one-line message on standard error and the run ends with code 1
  // (the intro itself would wait silently for ever).
  void WaitForKey() override;

  void OnVideoMode(uint8_t mode) override;
  void OnDacIndexSet() override;
  void OnDacEntryWritten() override;
  void OnPause(uint16_t ms) override;
  void OnPresent(uint32_t frame) override;
  void OnKeyTaken(uint8_t code) override;
  void OnText(int row, std::string_view text, bool line_break) override;
  void OnExit(int code) override;
  // Kept, for tests; the recorder writes them nowhere (its outputs are the run's own).
  void OnNote(std::string_view line) override { notes_.emplace_back(line); }
  const std::vector<std::string>& Notes() const { return notes_; }

  // Hooks for the recorder. on_present runs after PresentFrame with the frame in ScreenMemory;
  // on_long_pause at the start of every PauseMs of 1,000 ms or more made in graphics mode;
  // on_refresh at every retrace start the clock passes, with the adapter's state at that moment.
  std::function<void(uint32_t frame)> on_present;
  std::function<void(uint16_t ms)> on_long_pause;
  std::function<void(int64_t refresh_index)> on_refresh;

  // When set, every event of the timeline goes to the sink as it happens and none is kept (Timeline()
  // stays empty), so that a run of any length takes the same memory. The sink may throw to end the run.
  std::function<void(const TimelineEvent& event)> timeline_sink;

  const std::vector<TimelineEvent>& Timeline() const { return timeline_; }
  // One JSON object a line: {"t_ms": 1234.567, "event": "pause", "ms": 1000}
  std::string TimelineJsonLines() const;
  // The line of one event, with its line break, as TimelineJsonLines writes it.
  static std::string TimelineJsonLine(const TimelineEvent& event);

 private:
  void Record(std::string event, int64_t value = 0, std::string text = {});
  void Emit(TimelineEvent event);
  void FlushPalette();
  void MakeKeyPending(int64_t t_ns);

  KeyScript keys_;
  bool key_posted_ = false;
  int64_t now_ns_ = 0;
  int64_t next_refresh_ = 1;
  int palette_entries_ = 0;  // entries of the upload in progress
  int64_t palette_t_ns_ = 0;
  std::vector<TimelineEvent> timeline_;
  std::vector<std::string> notes_;
};

// Runs program on a fresh platform (display, console, heap reset) with this host installed and
// returns its exit code; ProgramExit ends it.
int RunHeadless(HeadlessHost& host, void (*program)());

// The text screen as it stands, one line a row with trailing spaces stripped (what record writes as
// text-screen.txt).
std::string TextScreenLines();
