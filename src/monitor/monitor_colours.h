// SPDX-License-Identifier: GPL-3.0-or-later
// The latched state as 0xAARRGGBB pixels: the DAC's 6-bit components widened to 8 bits, and the text
// page drawn in 9x16 cells with the 8x16 font.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "monitor/monitor_state.h"
#include "platform/display.h"

inline constexpr int kTextImageWidth = 720;   // 80 cells of 9 dots
inline constexpr int kTextImageHeight = 400;  // 25 cells of 16 lines

inline uint8_t WidenDacComponent(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }
// The 256 DAC entries as the 0xAARRGGBB pixels RenderMonitorImage gives them.
void PaletteToArgb(const DacPalette& palette, uint32_t colours[kPaletteEntries]);

// How pixels are laid out as bytes for files and pages: red, green, blue, and with kRgba an opaque alpha.
enum class PixelBytes { kRgb = 3, kRgba = 4 };
// count 0xAARRGGBB pixels as bytes in that layout (count * 3 or count * 4 bytes written to out).
void ArgbToBytes(const uint32_t* argb, size_t count, PixelBytes layout, uint8_t* out);

// Renders the state as 0xAARRGGBB pixels: 320x200 in graphics mode, 720x400 in text mode (with the
// cursor when cursor_lit). 6-bit components are widened as (v << 2) | (v >> 4).
void RenderMonitorImage(const MonitorState& state, std::vector<uint32_t>& argb, int& width, int& height);
