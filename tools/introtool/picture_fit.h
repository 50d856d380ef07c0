// SPDX-License-Identifier: GPL-3.0-or-later
// PNG pictures made into a slot's picture file. An indexed PNG whose palette fits the slot (no more
// entries than the slot takes from its colour table, no transparency) keeps its indices and colours;
// any other PNG (truecolour, grey, transparent, or a palette too large) is fitted with libimagequant
// to the slot's palette rule: at most the slot's table entries (the farewell picture 0-253), colours of
// the 6-bit DAC, red included (written where the loader takes it: the reserved byte before each entry),
// transparent parts over black, and its colours ordered from the darkest at 0 (the screen around the
// picture and, in the logo, where the stars shine) to the brightest last (the altered picture's entry
// 255 is the colour of its report). Entry 0 never has red: the loader takes its red from byte 53, 0.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "resources/trailer.h"

// The largest PNG file taken (refused by its size before it is read).
inline constexpr int64_t kMaxPngBytes = 64 << 20;

// Whether these first bytes are PNG's signature.
bool IsPngSignature(const uint8_t* bytes, size_t count);

struct FittedPicture {
  std::vector<uint8_t> bmp;           // the slot's picture file; empty on a problem
  std::vector<std::string> problems;  // one line each, naming the file
  bool quantised = false;             // fitted by the quantiser rather than taken as it is
  int colours_used = 0;
  std::array<double, 3> mean_error{};  // red, green, blue: mean |PNG - screen| in 8-bit steps
  std::string summary;                 // one line: the file, how it was fitted, colours, that error
};
// `png` holds the whole PNG file read from `path` (named in the problems).
FittedPicture FitPngToSlot(const std::string& path, const std::vector<uint8_t>& png, ImageSlot slot,
                           bool dither);
// The PNG's pixels as the fit takes them: RGBA over black (alpha 255), top row first; empty when the file
// cannot be decoded or is not of the slot's size.
std::vector<uint8_t> SlotPngRgba(const std::vector<uint8_t>& png, ImageSlot slot);
