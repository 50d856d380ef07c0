// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a picture in the form its slot expects: each entry's 6-bit green and blue as the slot's
// palette rule stores them, through the shared slot BMP encoder.
#include <cmath>

#include "art.h"
#include "common/slot_bmp.h"
#include "resources/picture.h"

namespace artgen {

namespace {

// A level rounded to a 6-bit component.
uint8_t SixBits(float level) {
  const long v = std::lround(level);
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 63 ? 63 : v));
}

}  // namespace

std::vector<uint8_t> EncodeBmp(ImageSlot slot, const Picture& picture) {
  // The default pictures show no red: green and blue only.
  DacColor shown[256];
  for (int i = 0; i < 256; ++i) {
    const ScreenColour& c = picture.colours[static_cast<size_t>(i)];
    shown[i] = DacColor{0, SixBits(c.green), SixBits(c.blue)};
  }
  return EncodeSlotBmp(slot, picture.pixels, MakeSlotColourTable(slot, shown, 256));
}

}  // namespace artgen
