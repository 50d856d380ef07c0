// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/slot_bmp.h"

#include <stdexcept>
#include <string>

#include "resources/picture.h"

namespace {

// Builds the BMP file of one slot in memory: a buffer of the slot's fixed file size is filled with
// the header fields, then the colour table, then the pixel rows, at offsets taken from the slot's
// geometry. The small helpers store numbers low byte first, as BMP requires whatever the host's
// byte order is.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  Put16(out, at, v & 0xFFFF);
  Put16(out, at + 2, v >> 16);
}

}  // namespace

std::vector<uint8_t> EncodeSlotBmp(ImageSlot slot, const std::vector<uint8_t>& pixels,
                                   const ColourTable& table) {
  const SlotGeometry& g = kSlotGeometry[static_cast<int>(slot)];
  const SlotPaletteRule& rule = kSlotPaletteRules[static_cast<int>(slot)];
  // Checked before anything is copied, because the row loop below reads the pixels without a range
  // check.
  if (pixels.size() != static_cast<size_t>(g.width) * g.height) {
    throw std::invalid_argument("a picture of " + std::to_string(pixels.size()) + " pixels does not fit a " +
                                std::to_string(g.width) + "x" + std::to_string(g.height) + " slot");
  }
  // The zero fill is part of the format: it supplies the reserved header fields and the padding
  // after each row, which nothing below writes.
  std::vector<uint8_t> out(static_cast<size_t>(g.picture_bytes), 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<uint32_t>(g.picture_bytes));
  Put32(out, 10, kPictureHeaderBytes);
  Put32(out, 14, 40);
  Put32(out, 18, static_cast<uint32_t>(g.width));
  Put32(out, 22, static_cast<uint32_t>(g.height));  // positive: rows bottom-up
  Put16(out, 26, 1);
  Put16(out, 28, 8);
  Put32(out, 30, 0);
  Put32(out, 34, static_cast<uint32_t>(g.stored_row_bytes * g.height));
  Put32(out, 38, 2835);  // 72 dpi
  Put32(out, 42, 2835);
  Put32(out, 46, 256);
  Put32(out, 50, static_cast<uint32_t>(rule.important_colours));  // below 65536: byte 53 stays 0
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 4; ++c) out[54 + 4 * static_cast<size_t>(i) + c] = table[static_cast<size_t>(i)][c];
  }
  for (int row = 0; row < g.height; ++row) {
    // With a height of 200, file row 0 comes from picture row 199 and file row 199 from picture
    // row 0.
    const size_t from = static_cast<size_t>(g.height - 1 - row) * g.width;  // bottom row first
    const size_t at = kPictureHeaderBytes + static_cast<size_t>(row) * g.stored_row_bytes;
    for (int x = 0; x < g.width; ++x) {
      const uint8_t index = pixels[from + x];
      if (index > rule.highest_pixel_index) {
        throw std::invalid_argument("colour " + std::to_string(index) + " is kept for the screen's text");
      }
      out[at + x] = index;
    }
  }
  return out;
}
