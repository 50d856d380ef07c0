// The browser host. The intro runs on the page's own thread; its waits suspend it (ASYNCIFY) and hand
// the page back to the browser until the deadline on performance.now() has passed. Whenever a wait
// crosses into a new emulated refresh the adapter's state is latched, and at every animation frame of the
// page the latest latched state is drawn into the canvas (320x200 or 720x400, one canvas pixel a picture
// pixel). Keys, clicks and the files the page fetched come from the page side (intro_host.js).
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

  // The adapter as it is now, for the refresh the clock is in (the entry point, before the run).
  void LatchNow();
  // Draws the latest latched state into the canvas when it differs from what the canvas shows (or the
  // text cursor blinked since).
  void Draw();

 private:
  void Latch(int64_t refresh);

  MonitorLatch latch_;
  bool anything_drawn_ = false;
  uint32_t drawn_frames_ = 0;  // frames presented when the drawn state was latched
  bool drawn_cursor_lit_ = false;
  MonitorState drawn_{};
  std::vector<uint32_t> argb_;
  std::vector<uint32_t> rgba_;  // the canvas's pixels
};

// The one instance, for the entry point and the page's animation frames.
WebHost& TheWebHost();
