// SPDX-License-Identifier: GPL-3.0-or-later
// Text in the 8x7 font. Drawing puts a glyph's lit pixels into the BackBuffer at once and leaves the
// clear ones alone, so whatever lies underneath shows through. Typing puts a glyph onto ScreenMemory one
// pixel position at a time, row by row from the top and left to right, with a 1 ms pause after every
// one of the 56 positions (clear ones and column 7 included), so the text visibly builds up. A space
// is skipped by both: no pixel and no pause. Character k of a text (from 1) stands at x + 8k.
#include "font/font.h"

#include <cstring>

#include "platform/console.h"
#include "platform/display.h"

namespace {

constexpr uint8_t kSpace = ' ';
constexpr uint8_t kTextColour = 255;
constexpr uint16_t kTypePauseMs = 1;

const uint8_t* GlyphPixels(uint8_t ch) { return GlyphTable.data() + GlyphMap[ch] * kGlyphBytes; }

int PixelOffset(int x, int y) { return y * kScreenWidth + x; }

using Bytes8 = uint8_t __attribute__((vector_size(8)));

}  // namespace

void DrawGlyph(uint8_t ch, int16_t x, int16_t y) {
  if (ch == kSpace) return;
  const uint8_t* pixels = GlyphPixels(ch);
  const int top_left = PixelOffset(x, y);
  if (top_left + (kGlyphHeight - 1) * kScreenWidth + kGlyphWidth <= kScreenBytes) {
    // A row of eight pixels at a time, without a branch on what the glyph holds: lit bytes replace the
    // frame's, clear bytes keep it. Column 7 and rows without a lit pixel are written back unchanged,
    // which is only allowed while they lie inside the frame.
    for (int row = 0; row < kGlyphHeight; ++row) {
      Bytes8 glyph_row;
      std::memcpy(&glyph_row, pixels + row * kGlyphWidth, sizeof glyph_row);
      uint8_t* target = BackBuffer + top_left + row * kScreenWidth;
      Bytes8 frame_row;
      std::memcpy(&frame_row, target, sizeof frame_row);
      frame_row = (frame_row & (glyph_row == 0)) | glyph_row;
      std::memcpy(target, &frame_row, sizeof frame_row);
    }
    return;
  }
  for (int row = 0; row < kGlyphHeight; ++row) {
    uint8_t* target = BackBuffer + top_left + row * kScreenWidth;
    const uint8_t* source = pixels + row * kGlyphWidth;
    for (int column = 0; column < kGlyphWidth; ++column) {
      if (source[column] != 0) target[column] = source[column];
    }
  }
}

void DrawText(int16_t x, int16_t y, std::string_view text) {
  for (size_t k = 1; k <= text.size(); ++k) {
    DrawGlyph(static_cast<uint8_t>(text[k - 1]), static_cast<int16_t>(x + kGlyphWidth * k), y);
  }
}

void TypeGlyph(uint8_t ch, int16_t x, int16_t y) {
  if (ch == kSpace) return;
  const uint8_t* pixels = GlyphPixels(ch);
  for (int row = 0; row < kGlyphHeight; ++row) {
    for (int column = 0; column < kGlyphWidth; ++column) {
      if (pixels[row * kGlyphWidth + column] != 0) {
        ScreenMemory[PixelOffset(x + column, y + row)] = kTextColour;
      }
      PauseMs(kTypePauseMs);
    }
  }
}

void TypeText(int16_t x, int16_t y, std::string_view text) {
  for (size_t k = 1; k <= text.size(); ++k) {
    TypeGlyph(static_cast<uint8_t>(text[k - 1]), static_cast<int16_t>(x + kGlyphWidth * k), y);
  }
}
