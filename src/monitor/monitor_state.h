// SPDX-License-Identifier: GPL-3.0-or-later
// The latched state: a copy of what the adapter shows, taken by the intro's thread and shown by the
// monitor's, and the text cursor's blink.
#pragma once

#include <cstdint>

#include "platform/display.h"

struct MonitorState {
  uint8_t mode = kModeText;
  uint8_t pixels[kScreenBytes] = {};
  DacPalette palette{};
  TextCell text[kTextRows * kTextColumns] = {};
  int cursor_column = 0;
  int cursor_row = 0;
  // Text mode only: whether the blinking cursor is in its lit half (see CursorLitAt).
  bool cursor_lit = false;
};

// Copies the adapter's current visible state (cursor_lit is left as it was).
void CaptureMonitorState(MonitorState& state);
// True when the adapter puts the same picture on the monitor now as state (cursor_lit aside), so that a
// capture would change nothing that shows: graphics compares pixels and palette, text the cells and the
// cursor position. Reads no more than the first difference.
bool AdapterShows(const MonitorState& state);

// The text-mode cursor: cell lines 13 and 14, lit for 8 refreshes, dark for the next 8.
inline constexpr int kCursorFirstLine = 13;
inline constexpr int kCursorLastLine = 14;
inline constexpr int64_t kCursorBlinkRefreshes = 8;
constexpr bool CursorLitAt(int64_t refresh_index) { return (refresh_index / kCursorBlinkRefreshes) % 2 == 0; }
