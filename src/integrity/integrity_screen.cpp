// The integrity screen: the integrity picture, the typed heading, a progress bar that fills in bands of
// 16 columns (a fixed animation, over before the check starts), then the verdict: "passed." under the bar,
// or the altered picture for two seconds and a four-line report on a cleared screen.
#include "integrity/integrity_screen.h"

#include <string>
#include <string_view>

#include "content/contact.h"
#include "font/font.h"
#include "integrity/checksum.h"
#include "platform/console.h"
#include "platform/display.h"
#include "resources/picture.h"

namespace {

constexpr int16_t kTextX = 25;
constexpr int16_t kHeadingY = 50;
constexpr int16_t kVerdictY = 110;
constexpr int16_t kReportLineStepY = 20;

constexpr int16_t kBarFirstX = 33;
constexpr int16_t kBarLastX = 260;
constexpr int16_t kBarTopY = 80;
constexpr int16_t kBarRows = 3;
constexpr uint8_t kTextColour = 255;
// Columns with neither bit 0 nor bit 4 set take the extra pause, so the bar fills in bands.
constexpr int16_t kSlowColumnMask = 17;
constexpr uint16_t kBarSlowPauseMs = 20;
constexpr uint16_t kBarStepPauseMs = 5;

constexpr uint16_t kPictureShownMs = 1000;
constexpr uint16_t kAlteredPictureShownMs = 2000;
constexpr uint16_t kVerdictShownMs = 4000;

// Typing does not clip: the report line that carries the address must end inside the screen (the
// last character of n starts at x + 8n and is 7 pixels wide).
constexpr std::string_view kContactLineTail = ", so we can";
constexpr int kContactLineChars = static_cast<int>(kGroupEmail.size() + kContactLineTail.size());
static_assert(kTextX + 8 * kContactLineChars + 7 <= kScreenWidth);

void DrawProgressBar() {
  for (int16_t x = kBarFirstX; x <= kBarLastX; ++x) {
    for (int16_t y = kBarTopY; y < kBarTopY + kBarRows; ++y) ScreenMemory[y * kScreenWidth + x] = kTextColour;
    if ((x & kSlowColumnMask) == 0) PauseMs(kBarSlowPauseMs);
    PauseMs(kBarStepPauseMs);
  }
}

void ShowAlteredReport() {
  LoadPicture(ImageSlot::kAltered);
  PauseMs(kAlteredPictureShownMs);
  ClearScreenMemory();
  const std::string contact_line = std::string(kGroupEmail) + std::string(kContactLineTail);
  const std::string_view lines[] = {
      "this release has been altered.",
      "please drop in an email to",
      contact_line,
      "take care of the problem.",
  };
  int16_t y = kVerdictY;
  for (const std::string_view line : lines) {
    TypeText(kTextX, y, line);
    y += kReportLineStepY;
  }
}

}  // namespace

void ShowIntegrityScreen() {
  LoadPicture(ImageSlot::kIntegrity);
  PauseMs(kPictureShownMs);
  TypeText(kTextX, kHeadingY, "Checking release integrity...");
  DrawProgressBar();
  if (VerifyRelease()) {
    TypeText(kTextX, kVerdictY, "passed.");
  } else {
    ShowAlteredReport();
  }
  PauseMs(kVerdictShownMs);
}
