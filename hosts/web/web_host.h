// SPDX-License-Identifier: GPL-3.0-or-later
// The browser host. The intro runs on the page's own thread; its waits suspend it (ASYNCIFY) and hand
// the page back to the browser until an animation frame comes at or after the deadline (the machine's
// clock moves at the page's frames: web_clock.js). Whenever a wait crosses into a new emulated refresh
// the adapter's state is latched, and at every animation frame of the page the latest latched state is
// drawn by the monitor's scaler at the canvas's size in device pixels (4:3, letter-boxed), redoing only
// what changed. Keys, clicks and the files come from the page side.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "monitor/monitor_image.h"
#include "monitor/monitor_latch.h"
#include "platform/host.h"

class WebHost : public Host {
 public:
  int64_t NowNs() override;
  void WaitUntilNs(int64_t t_ns) override;
  void PumpInput() override;
  void WaitForKey() override;

  void OnVideoMode(uint8_t mode) override;
  void OnText(int row, std::string_view text, bool line_break) override;
  // Ends the run: the page has the exit code and the intro is never resumed (it does not return).
  void OnExit(int code) override;

  // The adapter as it is now, for the refresh the clock is in (the entry point, before the run).
  void LatchNow();
  // Draws the latest latched state into a width x height backing store and hands the part that changed
  // to the page (all of it when the size changed or `whole`), unless nothing did (nor the text cursor's
  // blink).
  void Draw(int width, int height, bool whole);

 private:
  void Latch(int64_t refresh);

  MonitorLatch latch_;
  bool anything_drawn_ = false;
  uint32_t drawn_frames_ = 0;  // frames presented when the drawn state was latched
  bool drawn_cursor_lit_ = false;
  MonitorState drawn_{};
  MonitorScaler scaler_;
  int store_w_ = 0;
  int store_h_ = 0;
  std::vector<uint32_t> store_;  // the canvas's backing store, red, green, blue, alpha bytes
  std::vector<uint32_t> text_;   // the text page's picture, in the same byte order
  std::vector<PictureRect> changed_;
};

// The one instance, for the entry point and the page's animation frames.
WebHost& TheWebHost();
