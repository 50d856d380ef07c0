#include "font/font.h"

const std::array<uint8_t, 256> GlyphMap = {};
const std::array<uint8_t, kGlyphCount * kGlyphBytes> GlyphTable = {};

void DrawGlyph(uint8_t, int16_t, int16_t) {}
void DrawText(int16_t, int16_t, std::string_view) {}
void TypeGlyph(uint8_t, int16_t, int16_t) {}
void TypeText(int16_t, int16_t, std::string_view) {}
