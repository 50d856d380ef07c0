// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/monitor_colours.h"

#include <algorithm>

#include "monitor/text_font.h"

namespace {

// Turns a latched state into 0xAARRGGBB pixels, and such pixels into bytes. RenderMonitorImage
// branches on the mode: graphics pixels are looked up in a table that PaletteToArgb fills once per
// call, while text cells are drawn dot by dot from font and attribute, with the cursor painted
// last. Both modes get their colours through Argb, so they widen components alike and come out
// opaque.
uint32_t Argb(const DacColor& c) {
  return 0xFF000000u | (uint32_t{WidenDacComponent(c.red)} << 16) |
         (uint32_t{WidenDacComponent(c.green)} << 8) | WidenDacComponent(c.blue);
}

}  // namespace

void PaletteToArgb(const DacPalette& palette, uint32_t colours[kPaletteEntries]) {
  for (int i = 0; i < kPaletteEntries; ++i) colours[i] = Argb(palette[i]);
}

void RenderMonitorImage(const MonitorState& state, std::vector<uint32_t>& argb, int& width, int& height) {
  if (state.mode == kModeGraphics) {
    width = kScreenWidth;
    height = kScreenHeight;
    argb.resize(kScreenBytes);
    uint32_t colours[kPaletteEntries];
    PaletteToArgb(state.palette, colours);
    for (int i = 0; i < kScreenBytes; ++i) argb[i] = colours[state.pixels[i]];
    return;
  }
  width = kTextImageWidth;
  height = kTextImageHeight;
  argb.resize(static_cast<size_t>(width) * height);
  const auto& colours16 = StandardTextColours();
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const TextCell cell = state.text[row * kTextColumns + column];
      const uint32_t fg = Argb(colours16[cell.attr & 0x0F]);
      // Three bits select the background and bit 7 is ignored: attribute 0x9E gives foreground 14
      // on background 1.
      const uint32_t bg = Argb(colours16[(cell.attr >> 4) & 0x07]);
      const auto& glyph = TextFont8x16[cell.ch];
      // Line-drawing characters C0-DF repeat their eighth column into the ninth, as on a VGA.
      const bool extend = cell.ch >= 0xC0 && cell.ch <= 0xDF;
      for (int line = 0; line < 16; ++line) {
        uint32_t* out = &argb[static_cast<size_t>(row * 16 + line) * width + column * 9];
        const uint8_t bits = glyph[line];
        for (int dot = 0; dot < 8; ++dot) out[dot] = (bits & (0x80 >> dot)) ? fg : bg;
        out[8] = (extend && (bits & 1)) ? fg : bg;
      }
    }
  }
  // A cursor off the page is not drawn; the check also keeps the cell lookup below inside the
  // page.
  if (state.cursor_lit && state.cursor_row >= 0 && state.cursor_row < kTextRows && state.cursor_column >= 0 &&
      state.cursor_column < kTextColumns) {
    // The cursor takes the foreground colour of the cell it stands on, across all nine dots.
    const TextCell cell = state.text[state.cursor_row * kTextColumns + state.cursor_column];
    const uint32_t fg = Argb(colours16[cell.attr & 0x0F]);
    for (int line = kCursorFirstLine; line <= kCursorLastLine; ++line) {
      uint32_t* out =
          &argb[static_cast<size_t>(state.cursor_row * 16 + line) * width + state.cursor_column * 9];
      std::fill(out, out + 9, fg);
    }
  }
}

void ArgbToBytes(const uint32_t* argb, size_t count, PixelBytes layout, uint8_t* out) {
  const bool alpha = layout == PixelBytes::kRgba;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t pixel = argb[i];
    *out++ = static_cast<uint8_t>(pixel >> 16);
    *out++ = static_cast<uint8_t>(pixel >> 8);
    *out++ = static_cast<uint8_t>(pixel);
    // The pixel's own top byte is dropped: 0x00102030 becomes 10 20 30 FF.
    if (alpha) *out++ = 0xFF;
  }
}
