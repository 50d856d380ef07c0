// Text in the 8x7 font. Drawing puts a glyph's lit pixels into the BackBuffer at once and leaves the
// clear ones alone, so whatever lies underneath shows through. Typing puts a glyph onto ScreenMemory one
// pixel position at a time, row by row from the top and left to right, with a 1 ms pause after every
// one of the 56 positions (clear ones and column 7 included), so the text visibly builds up. A space
// is skipped by both: no pixel and no pause. Character k of a text (from 1) stands at x + 8k.
#include "font/font.h"

#include "platform/console.h"
#include "platform/display.h"

namespace {

constexpr uint8_t kSpace = ' ';
constexpr uint8_t kTextColour = 255;
constexpr uint16_t kTypePauseMs = 1;

const uint8_t* GlyphPixels(uint8_t ch) { return GlyphTable.data() + GlyphMap[ch] * kGlyphBytes; }

int PixelOffset(int x, int y) { return y * kScreenWidth + x; }

}  // namespace

void DrawGlyph(uint8_t ch, int16_t x, int16_t y) {
  if (ch == kSpace) return;
  const uint8_t* pixels = GlyphPixels(ch);
  for (int row = 0; row < kGlyphHeight; ++row) {
    uint8_t* target = BackBuffer + PixelOffset(x, y + row);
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
      if (pixels[row * kGlyphWidth + column] != 0) ScreenMemory[PixelOffset(x + column, y + row)] = kTextColour;
      PauseMs(kTypePauseMs);
    }
  }
}

void TypeText(int16_t x, int16_t y, std::string_view text) {
  for (size_t k = 1; k <= text.size(); ++k) {
    TypeGlyph(static_cast<uint8_t>(text[k - 1]), static_cast<int16_t>(x + kGlyphWidth * k), y);
  }
}
