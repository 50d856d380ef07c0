// SPDX-License-Identifier: GPL-3.0-or-later
// The emulated adapter's state and the BIOS/port operations on it. Only the retrace waits consume time,
// and they do so through the host's clock.
#include "platform/display.h"

#include <cstring>

#include "platform/host.h"
#include "platform/timer.h"

// Keeps the adapter as plain globals that the program changes and the host reads back. Mode sets,
// DAC writes and PresentFrame update the state first and then call a host hook, so a hook that
// looks at the adapter sees the finished change. A frame goes from BackBuffer through PresentFrame
// into ScreenMemory, while colours arrive by setting the DAC index and then writing entries.
uint8_t ScreenMemory[kScreenBytes];
TextCell TextMemory[kTextRows * kTextColumns];
uint8_t* BackBuffer = nullptr;

namespace {

uint8_t video_mode = kModeText;
DacPalette palette;
uint8_t dac_index = 0;
uint32_t presented_frames = 0;

constexpr std::array<DacColor, 16> kTextColours = {{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},
}};

// The BIOS's default 256-colour palette: the 16 text colours, 16 greys, then 9 rings of 24 hues
// (three intensities, each at high, medium and low saturation) and 8 blacks.
DacPalette BuildStandardPalette() {
  DacPalette p{};
  for (int i = 0; i < 16; ++i) p[i] = kTextColours[i];
  constexpr uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[16 + i] = {greys[i], greys[i], greys[i]};
  constexpr uint8_t ramps[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
  };
  int entry = 32;
  // Each ring is six runs of four entries; a run leaves out its end colour because the next run
  // starts with it. The first ring starts at entry 32 with {0, 0, 63} and reaches magenta {63, 0,
  // 63} at 36. Nine rings fill up to 32 + 9 * 24 = 248, which leaves 248 to 255 black.
  for (const auto& r : ramps) {
    const uint8_t lo = r[0], hi = r[4];
    // Blue -> magenta -> red -> yellow -> green -> cyan -> blue.
    for (int s = 0; s < 4; ++s) p[entry++] = {r[s], lo, hi};
    for (int s = 4; s > 0; --s) p[entry++] = {hi, lo, r[s]};
    for (int s = 0; s < 4; ++s) p[entry++] = {hi, r[s], lo};
    for (int s = 4; s > 0; --s) p[entry++] = {r[s], hi, lo};
    for (int s = 0; s < 4; ++s) p[entry++] = {lo, hi, r[s]};
    for (int s = 4; s > 0; --s) p[entry++] = {lo, r[s], hi};
  }
  for (; entry < kPaletteEntries; ++entry) p[entry] = {0, 0, 0};
  return p;
}

const DacPalette kStandardPalette = BuildStandardPalette();

void ClearTextMemory() {
  for (auto& cell : TextMemory) cell = TextCell{' ', 0x07};
}

}  // namespace

// Clears one screen; the other mode's memory keeps what it held. Any mode value other than 13h
// takes the text branch.
void SetVideoMode(uint8_t mode) {
  video_mode = mode;
  palette = kStandardPalette;
  dac_index = 0;
  if (mode == kModeGraphics) {
    std::memset(ScreenMemory, 0, sizeof ScreenMemory);
  } else {
    ClearTextMemory();
  }
  CurrentHost().OnVideoMode(mode);
}

void SetDacWriteIndex(uint8_t index) {
  dac_index = index;
  CurrentHost().OnDacIndexSet();
}

void WriteDacEntry(uint8_t red, uint8_t green, uint8_t blue) {
  // Masking wraps large values instead of clamping them: 64 becomes 0.
  palette[dac_index] = DacColor{static_cast<uint8_t>(red & 0x3F), static_cast<uint8_t>(green & 0x3F),
                                static_cast<uint8_t>(blue & 0x3F)};
  ++dac_index;  // wraps from 255 to 0
  CurrentHost().OnDacEntryWritten();
}

// At 100,000 ns retrace 0 is over (it ended at 63,555), so the wait runs to the start of retrace 1
// at 14,268,123. Two calls within one retrace both return at once; call WaitRetraceEnd in between
// to get a new one.
void WaitRetraceStart() {
  Host& host = CurrentHost();
  const int64_t now = host.NowNs();
  const int64_t k = RetraceIndexAt(now);
  if (now < RetraceStartNs(k) + kRetraceLengthNs) return;
  EndPauseRun();
  host.WaitUntilNs(RetraceStartNs(k + 1));
}

void WaitRetraceEnd() {
  Host& host = CurrentHost();
  const int64_t now = host.NowNs();
  const int64_t k = RetraceIndexAt(now);
  const int64_t end = RetraceStartNs(k) + kRetraceLengthNs;
  if (now < end) {
    EndPauseRun();
    host.WaitUntilNs(end);
  }
}

// BackBuffer must point to at least 64,000 bytes; it is null until someone sets it.
void PresentFrame() {
  std::memcpy(ScreenMemory, BackBuffer, kScreenBytes);
  ++presented_frames;
  CurrentHost().OnPresent(presented_frames);
}

void ClearScreenMemory() { std::memset(ScreenMemory, 0, sizeof ScreenMemory); }

uint8_t CurrentVideoMode() { return video_mode; }
const DacPalette& CurrentPalette() { return palette; }
const DacPalette& StandardGraphicsPalette() { return kStandardPalette; }
const std::array<DacColor, 16>& StandardTextColours() { return kTextColours; }
uint32_t PresentedFrames() { return presented_frames; }

void ResetDisplay() {
  video_mode = kModeText;
  palette = kStandardPalette;
  dac_index = 0;
  presented_frames = 0;
  std::memset(ScreenMemory, 0, sizeof ScreenMemory);
  ClearTextMemory();
}
