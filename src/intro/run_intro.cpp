// SPDX-License-Identifier: GPL-3.0-or-later
// The intro, screen by screen: the integrity check, the animated screen until a key is pending, the
// farewell screen, and the closing text page.
#include "intro/run_intro.h"

#include "effects/logo_pan.h"
#include "effects/orbit_letters.h"
#include "effects/pager.h"
#include "effects/starfield.h"
#include "effects/wave_tables.h"
#include "font/font.h"
#include "integrity/checksum.h"
#include "integrity/integrity_screen.h"
#include "intro/closing_page.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/process.h"
#include "resources/picture.h"
#include "resources/texts_block.h"
#include "screens/farewell.h"

namespace {

constexpr uint16_t kFinalPauseMs = 5000;

// The animated screen's texts, read from the program file before its first frame.
void TakeAnimationTexts() {
  const GroupTexts texts = ReadGroupTexts();
  SetOrbitTag(texts.tag);
  SetPagerTexts(texts);
}

void RunAnimation() {
  while (!KeyWaiting()) {
    ComposeAnimationFrame();
    WaitRetraceStart();
    WaitRetraceEnd();
    PresentFrame();
  }
}

}  // namespace

void ComposeAnimationFrame() {
  DrawLogo();
  StepPan();
  StepStars();
  DrawOrbitLetters();
  DrawPagerLine();
  DrawSignature();
}

void RunIntro() {
  InitConsole();
  SetVideoMode(kModeGraphics);
  ShowIntegrityScreen();

  BuildWaveTables();
  InitStars();
  BackBuffer = TakeHeap(kScreenBytes);
  LoadLogo();
  TakeAnimationTexts();
  RunAnimation();

  ShowFarewell();
  SetVideoMode(kModeText);
  ClearTextScreen();
  PrintClosingPage();
  PauseMs(kFinalPauseMs);
  TakeKey();
  EndProgram(0);
}

void ResetIntroState() {
  ResetWaveTables();
  ResetLogoPan();
  ResetStarfield();
  ResetOrbitLetters();
  ResetPager();
  ResetChecksum();
  ResetPictures();
  BackBuffer = nullptr;
}
