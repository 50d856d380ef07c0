// What the monitor shows: a copy of the adapter's visible state, and its conversion to RGB pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/display.h"

struct MonitorState {
  uint8_t mode = kModeText;
  uint8_t pixels[kScreenBytes] = {};
  DacPalette palette{};
  TextCell text[kTextRows * kTextColumns] = {};
  int cursor_column = 0;
  int cursor_row = 0;
};

// Copies the adapter's current visible state.
void CaptureMonitorState(MonitorState& state);

inline constexpr int kTextImageWidth = 720;   // 80 cells of 9 dots
inline constexpr int kTextImageHeight = 400;  // 25 cells of 16 lines

// Renders the state as 0xAARRGGBB pixels: 320x200 in graphics mode, 720x400 in text mode.
// 6-bit components are widened as (v << 2) | (v >> 4).
void RenderMonitorImage(const MonitorState& state, std::vector<uint32_t>& argb, int& width, int& height);

inline uint8_t WidenDacComponent(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }
