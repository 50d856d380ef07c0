// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in 8x7 font: 47 glyphs, a map from character codes to glyphs, drawing into the BackBuffer
// and typing onto ScreenMemory one pixel position per millisecond.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

inline constexpr int kGlyphCount = 47;
inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphBytes = kGlyphWidth * kGlyphHeight;

extern const std::array<uint8_t, 256> GlyphMap;
extern const std::array<uint8_t, kGlyphCount * kGlyphBytes> GlyphTable;

void DrawGlyph(uint8_t ch, int16_t x, int16_t y);
// Character k (from 1) at x + 8k.
void DrawText(int16_t x, int16_t y, std::string_view text);
void TypeGlyph(uint8_t ch, int16_t x, int16_t y);
void TypeText(int16_t x, int16_t y, std::string_view text);
