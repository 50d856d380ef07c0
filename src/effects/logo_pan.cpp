// SPDX-License-Identifier: GPL-3.0-or-later
// The swinging logo: the 568x142 logo seen through the 320x200 screen as through a window that moves
// along two sine paths. Every frame DrawLogo rewrites the whole BackBuffer: each screen row inside the
// logo gets its visible run of logo pixels in one block with colour 0 on either side, every row outside
// it is filled with colour 0 at once. StepPan then takes the next offsets from the pan tables, the
// vertical phase stepping twice as fast as the horizontal one (close to a figure of eight).
#include "effects/logo_pan.h"

#include <algorithm>
#include <cstring>

#include "effects/wave_tables.h"
#include "platform/display.h"
#include "resources/picture.h"

int16_t PanX = 0;
int16_t PanY = 0;
uint8_t PanPhaseX = 0;
uint8_t PanPhaseY = 0;

namespace {

constexpr uint8_t kBackground = 0;
constexpr uint8_t kPanPhaseXStep = 1;
constexpr uint8_t kPanPhaseYStep = 2;

// Screen columns [first, last) show logo columns [first + PanX, last + PanX), the same in every row;
// screen rows [top, bottom) show logo rows [top + PanY, bottom + PanY).
struct Window {
  int first, last, top, bottom;
};

Window VisibleWindow() {
  const int first = std::clamp(-PanX, 0, kScreenWidth);
  const int last = std::clamp(kLogoWidth - PanX, first, kScreenWidth);
  const int top = std::clamp(-PanY, 0, kScreenHeight);
  const int bottom = std::clamp(kLogoHeight - PanY, top, kScreenHeight);
  return {first, last, top, bottom};
}

// The C library's copy, called: it picks its own vector width for the processor, where the compiler,
// knowing that a run is at most a row, would put string instructions that cost more in its place. GCC
// learns that from the callers of a function it does not inline too, unless told not to look (noipa,
// which clang does not have).
#if defined(__clang__)
#define INTRO_CALLED_AS_WRITTEN __attribute__((noinline))
#else
#define INTRO_CALLED_AS_WRITTEN __attribute__((noipa))
#endif
INTRO_CALLED_AS_WRITTEN void CopyBytes(uint8_t* target, const uint8_t* source, size_t bytes) {
  std::memcpy(target, source, bytes);
}

// Colour 0 first (where the logo covers every column, only the bands above and below it), then the
// logo's run copied over it in each row.
void DrawLogoRows(const Window& w) {
  if (w.first == 0 && w.last == kScreenWidth) {
    std::memset(BackBuffer, kBackground, w.top * kScreenWidth);
    std::memset(BackBuffer + w.bottom * kScreenWidth, kBackground, (kScreenHeight - w.bottom) * kScreenWidth);
  } else {
    // Colour 0 on one side of every row as well: cheaper as one fill of the frame than row by row.
    std::memset(BackBuffer, kBackground, kScreenBytes);
  }
  // Taken once: the copy is called as written, so the compiler would read them again for every row.
  const auto run = static_cast<size_t>(w.last - w.first);
  uint8_t* target = BackBuffer + w.top * kScreenWidth + w.first;
  const int source_column = w.first + PanX;
  const int source_row = PanY;
  for (int y = w.top; y < w.bottom; ++y, target += kScreenWidth)
    CopyBytes(target, LogoRows[y + source_row] + source_column, run);
}

}  // namespace

void DrawLogo() { DrawLogoRows(VisibleWindow()); }

void StepPan() {
  PanX = PanXTable[PanPhaseX];
  PanPhaseX = static_cast<uint8_t>(PanPhaseX + kPanPhaseXStep);
  PanY = PanYTable[PanPhaseY];
  PanPhaseY = static_cast<uint8_t>(PanPhaseY + kPanPhaseYStep);
}

void ResetLogoPan() {
  PanX = 0;
  PanY = 0;
  PanPhaseX = 0;
  PanPhaseY = 0;
}
