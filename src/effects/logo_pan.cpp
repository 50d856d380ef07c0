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

}  // namespace

void DrawLogo() {
  // Screen columns [first, last) show logo columns [first + PanX, last + PanX); the same for every row.
  const int first = std::clamp(-PanX, 0, kScreenWidth);
  const int last = std::clamp(kLogoWidth - PanX, first, kScreenWidth);
  for (int y = 0; y < kScreenHeight; ++y) {
    uint8_t* target = BackBuffer + y * kScreenWidth;
    const int row = y + PanY;
    if (row < 0 || row >= kLogoHeight) {
      std::memset(target, kBackground, kScreenWidth);
      continue;
    }
    std::memset(target, kBackground, first);
    std::memcpy(target + first, LogoRows[row] + first + PanX, last - first);
    std::memset(target + last, kBackground, kScreenWidth - last);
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
