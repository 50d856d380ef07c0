// SPDX-License-Identifier: GPL-3.0-or-later
// The message pager: one line of its table across the middle of the screen, each line for 128 frames,
// the table over and over (the default table of 34 lines: 4,352 frames a cycle). Many lines are empty,
// so the text comes and goes; the leading spaces of each line centre it near x = 171. The line is drawn
// transparently with DrawText at (50, 100), so its first character stands at x = 58. The signature
// stands in the bottom-right corner, its last glyph ending in column 319.
#include "effects/pager.h"

#include "font/font.h"

namespace {

constexpr uint8_t kFramesPerLineMask = 0x7F;  // a new line whenever the low 7 bits of the count are 0

std::vector<std::string> ExpandedLines(const GroupTexts& texts) {
  std::vector<std::string> lines;
  lines.reserve(texts.pager.size());
  for (const std::string& line : texts.pager) lines.push_back(ExpandAddresses(line, texts));
  return lines;
}

}  // namespace

std::vector<std::string> MessageTable = ExpandedLines(DefaultGroupTexts());
int16_t PagerIndex = 0;
uint8_t PagerFrameCount = 0;
std::string Signature = DefaultGroupTexts().signature;

int16_t SignatureX() { return static_cast<int16_t>(SignatureXFor(Signature.size())); }

void SetPagerTexts(const GroupTexts& texts) {
  MessageTable = ExpandedLines(texts);
  Signature = ExpandAddresses(texts.signature, texts);
}

void DrawPagerLine() {
  DrawText(static_cast<int16_t>(kPagerPlace.x), static_cast<int16_t>(kPagerPlace.y),
           MessageTable[PagerIndex]);
  ++PagerFrameCount;
  if ((PagerFrameCount & kFramesPerLineMask) == 0) {
    const auto last = static_cast<int16_t>(MessageTable.size() - 1);
    PagerIndex = PagerIndex == last ? 0 : static_cast<int16_t>(PagerIndex + 1);
  }
}

void DrawSignature() { DrawText(SignatureX(), kSignatureTextY, Signature); }

void ResetPager() {
  SetPagerTexts(DefaultGroupTexts());
  PagerIndex = 0;
  PagerFrameCount = 0;
}
