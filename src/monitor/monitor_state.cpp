// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/monitor_state.h"

#include <algorithm>
#include <cstring>

#include "platform/console.h"

// Copies the adapter's live mode, pixels, palette, text and cursor into a state, and tests whether
// such a copy still matches them; cursor_lit takes no part in either.
void CaptureMonitorState(MonitorState& state) {
  state.mode = CurrentVideoMode();
  std::memcpy(state.pixels, ScreenMemory, sizeof state.pixels);
  state.palette = CurrentPalette();
  std::memcpy(state.text, TextMemory, sizeof state.text);
  const CursorPosition cursor = ConsoleCursor();
  state.cursor_column = cursor.column;
  state.cursor_row = cursor.row;
}

bool AdapterShows(const MonitorState& state) {
  // Modes are compared first, since the mode decides which memory counts below.
  if (state.mode != CurrentVideoMode()) return false;
  if (state.mode == kModeGraphics) {
    return std::memcmp(state.pixels, ScreenMemory, sizeof state.pixels) == 0 &&
           state.palette == CurrentPalette();
  }
  // Every mode but kModeGraphics is compared as text, so differing pixels or palette don't matter
  // here.
  const CursorPosition cursor = ConsoleCursor();
  return state.cursor_column == cursor.column && state.cursor_row == cursor.row &&
         std::equal(std::begin(state.text), std::end(state.text), std::begin(TextMemory));
}
