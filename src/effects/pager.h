// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/group_texts.h"

inline constexpr int kMessageLines = 34;  // the default table

// The lines on show, their addresses put in: the default table of 34 lines unless SetPagerTexts was
// given a group's.
extern std::vector<std::string> MessageTable;
extern int16_t PagerIndex;
extern uint8_t PagerFrameCount;

// The signature, right-aligned so that its last glyph ends in column 319.
extern std::string Signature;
int16_t SignatureX();
inline constexpr int16_t kSignatureTextY = kSignatureY;

// Takes the pager's lines and the signature from these texts (the addresses put in).
void SetPagerTexts(const GroupTexts& texts);
void DrawPagerLine();
void DrawSignature();
// The default lines and signature, the first line on show.
void ResetPager();
