#include "monitor/monitor_state.h"

#include <algorithm>
#include <cstring>

#include "platform/console.h"

void CaptureMonitorState(MonitorState& state) {
  state.mode = CurrentVideoMode();
  std::memcpy(state.pixels, ScreenMemory, sizeof state.pixels);
  state.palette = CurrentPalette();
  std::memcpy(state.text, TextMemory, sizeof state.text);
  const CursorPosition cursor = ConsoleCursor();
  state.cursor_column = cursor.column;
  state.cursor_row = cursor.row;
}

bool SamePicture(const MonitorState& a, const MonitorState& b) {
  if (a.mode != b.mode) return false;
  if (a.mode == kModeGraphics) {
    return a.palette == b.palette && std::memcmp(a.pixels, b.pixels, sizeof a.pixels) == 0;
  }
  return a.cursor_column == b.cursor_column && a.cursor_row == b.cursor_row &&
         std::equal(std::begin(a.text), std::end(a.text), std::begin(b.text));
}
