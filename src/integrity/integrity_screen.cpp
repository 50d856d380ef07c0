// SPDX-License-Identifier: GPL-3.0-or-later
// The integrity screen: the integrity picture, the typed heading, a progress bar that fills in bands of
// 16 columns (a fixed animation, over before the check starts), then the verdict: "passed." under the bar,
// or the altered picture for two seconds and a four-line report on a cleared screen.
#include "integrity/integrity_screen.h"

#include <string>

#include "content/group_texts.h"
#include "font/font.h"
#include "integrity/checksum.h"
#include "platform/console.h"
#include "platform/display.h"
#include "resources/picture.h"
#include "resources/texts_block.h"

namespace {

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

void DrawProgressBar() {
  for (int16_t x = kBarFirstX; x <= kBarLastX; ++x) {
    for (int16_t y = kBarTopY; y < kBarTopY + kBarRows; ++y) ScreenMemory[y * kScreenWidth + x] = kTextColour;
    if ((x & kSlowColumnMask) == 0) PauseMs(kBarSlowPauseMs);
    PauseMs(kBarStepPauseMs);
  }
}

void ShowAlteredReport(const GroupTexts& texts) {
  LoadPicture(ImageSlot::kAltered);
  PauseMs(kAlteredPictureShownMs);
  ClearScreenMemory();
  auto y = static_cast<int16_t>(kVerdictPlace.y);
  for (const std::string& line : texts.report) {
    TypeText(static_cast<int16_t>(kVerdictPlace.x), y, ExpandAddresses(line, texts));
    y = static_cast<int16_t>(y + kReportLineStepY);
  }
}

}  // namespace

void ShowIntegrityScreen() {
  LoadPicture(ImageSlot::kIntegrity);  // first: a file too short for its pictures ends here (100)
  const GroupTexts texts = ReadGroupTexts();
  PauseMs(kPictureShownMs);
  TypeText(static_cast<int16_t>(kHeadingPlace.x), static_cast<int16_t>(kHeadingPlace.y),
           ExpandAddresses(texts.heading, texts));
  DrawProgressBar();
  if (VerifyRelease()) {
    TypeText(static_cast<int16_t>(kVerdictPlace.x), static_cast<int16_t>(kVerdictPlace.y),
             ExpandAddresses(texts.passed, texts));
  } else {
    ShowAlteredReport(texts);
  }
  PauseMs(kVerdictShownMs);
}
