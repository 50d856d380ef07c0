// SPDX-License-Identifier: GPL-3.0-or-later
// The emulated VGA adapter: mode 13h screen memory, the 6-bit DAC, the vertical retrace and the
// 80x25 colour text screen of mode 03h. The intro writes into ScreenMemory directly, exactly as it
// would into segment A000h; the hosts only ever read this state.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr int kScreenBytes = kScreenWidth * kScreenHeight;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kPaletteEntries = 256;

inline constexpr uint8_t kModeText = 0x03;
inline constexpr uint8_t kModeGraphics = 0x13;

// The display refresh of mode 13h: 25.175 MHz dot clock, 800 dots x 449 lines per frame (70.086 Hz);
// the vertical retrace bit is set for 2 lines (1,600 dots) at the start of every frame.
// Retrace k starts at RetraceStartNs(k) on the host's clock.
inline constexpr int64_t kRefreshPeriodNumeratorNs = 14'368'000'000;  // 359,200 dots * 40000/1007 ns
inline constexpr int64_t kRefreshPeriodDenominator = 1007;
inline constexpr int64_t kRetraceLengthNs = 63'555;
inline constexpr double kRefreshHz = 25'175'000.0 / (800.0 * 449.0);

constexpr int64_t RetraceStartNs(int64_t k) {
  return k * kRefreshPeriodNumeratorNs / kRefreshPeriodDenominator;
}
// The number of the last retrace that started at or before t (t >= 0): the largest k with
// RetraceStartNs(k) <= t, so that RetraceIndexAt(RetraceStartNs(k)) == k although the starts are rounded.
constexpr int64_t RetraceIndexAt(int64_t t_ns) {
  return ((t_ns + 1) * kRefreshPeriodDenominator - 1) / kRefreshPeriodNumeratorNs;
}

struct DacColor {
  uint8_t red = 0;  // 0..63
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const DacColor&) const = default;
};
using DacPalette = std::array<DacColor, kPaletteEntries>;

struct TextCell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;  // low nibble foreground, high nibble background
  bool operator==(const TextCell&) const = default;
};

// Mode 13h screen memory: pixel (x, y) is byte y * 320 + x. Direct writes show at once.
extern uint8_t ScreenMemory[kScreenBytes];
// Mode 03h screen memory: cell (column, row) is element row * 80 + column.
extern TextCell TextMemory[kTextRows * kTextColumns];
// The off-screen frame of the animated screen, taken from the heap by the intro; PresentFrame copies it.
extern uint8_t* BackBuffer;

// BIOS mode set: 13h clears ScreenMemory to 0 and loads the standard 256-colour palette;
// 03h clears the text screen to blanks in light grey on black and loads the standard palette.
void SetVideoMode(uint8_t mode);
// DAC write index (port 3C8h).
void SetDacWriteIndex(uint8_t index);
// One entry's three components in the order red, green, blue (port 3C9h); only their low 6 bits count.
// The DAC then moves on to the next entry by itself, wrapping from 255 to 0.
void WriteDacEntry(uint8_t red, uint8_t green, uint8_t blue);
// Input status bit 3: wait until a retrace is in progress / until it is over (at once if it already holds).
void WaitRetraceStart();
void WaitRetraceEnd();
// The whole BackBuffer into ScreenMemory, top row first.
void PresentFrame();
void ClearScreenMemory();

// Read side, for the hosts, the recorder and tests.
uint8_t CurrentVideoMode();
const DacPalette& CurrentPalette();
// The standard palettes loaded by the mode sets.
const DacPalette& StandardGraphicsPalette();
// 16 text colours of mode 03h as 6-bit DAC values.
const std::array<DacColor, 16>& StandardTextColours();
// Frames presented so far (the first PresentFrame makes it 1).
uint32_t PresentedFrames();

// Back to the state at power-on: text mode 03h, blank text screen, cursor home, standard palette,
// no frames presented. BackBuffer is left to its owner.
void ResetDisplay();
