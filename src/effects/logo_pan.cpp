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
constexpr int kChunkBytes = 16;

// Runs of bytes are moved in 16-byte chunks, the last chunk overlapping the one before: for lengths it
// knows to be at most a row, the compiler would otherwise emit string instructions that cost more than
// the copy itself.
void CopyRun(uint8_t* target, const uint8_t* source, int bytes) {
  if (bytes < kChunkBytes) {
    for (int i = 0; i < bytes; ++i) target[i] = source[i];
    return;
  }
  for (int i = 0; i + kChunkBytes <= bytes; i += kChunkBytes)
    std::memcpy(target + i, source + i, kChunkBytes);
  std::memcpy(target + bytes - kChunkBytes, source + bytes - kChunkBytes, kChunkBytes);
}

}  // namespace

void DrawLogo() {
  // Screen columns [first, last) show logo columns [first + PanX, last + PanX), the same in every row;
  // screen rows [top, bottom) show logo rows [top + PanY, bottom + PanY).
  const int first = std::clamp(-PanX, 0, kScreenWidth);
  const int last = std::clamp(kLogoWidth - PanX, first, kScreenWidth);
  const int top = std::clamp(-PanY, 0, kScreenHeight);
  const int bottom = std::clamp(kLogoHeight - PanY, top, kScreenHeight);
  if (first == 0 && last == kScreenWidth) {
    // The rows above and below the logo, each band in one operation.
    std::memset(BackBuffer, kBackground, top * kScreenWidth);
    std::memset(BackBuffer + bottom * kScreenWidth, kBackground, (kScreenHeight - bottom) * kScreenWidth);
  } else {
    // Colour 0 on one side of every row as well: cheaper as one fill of the frame than row by row.
    std::memset(BackBuffer, kBackground, kScreenBytes);
  }
  for (int y = top; y < bottom; ++y) {
    CopyRun(BackBuffer + y * kScreenWidth + first, LogoRows[y + PanY] + first + PanX, last - first);
  }
}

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
