// The orbiting letters: two groups of five glyphs (a dot, K, V, Q and a dot) half an orbit apart,
// circling counter-clockwise on an ellipse around (170, 90). Each glyph's x and y come from the orbit
// tables, the y phase running 64 steps (a quarter period) ahead of the x phase; both advance one step
// per frame, so the figure repeats every 256 frames. Along the top each group reads ".QVK.".
#include "effects/orbit_letters.h"

#include "effects/wave_tables.h"
#include "font/font.h"

uint8_t OrbitPhaseX = 0;
uint8_t OrbitPhaseY = 64;

namespace {

constexpr uint8_t kOrbitPhaseYStart = 64;

struct OrbitGlyph {
  uint8_t phase_offset;
  char ch;
};

constexpr OrbitGlyph kOrbitGlyphs[] = {
    {0, '.'},   {16, 'K'},  {32, 'V'},  {48, 'Q'},  {64, '.'},
    {128, '.'}, {144, 'K'}, {160, 'V'}, {176, 'Q'}, {192, '.'},
};

}  // namespace

void DrawOrbitLetters() {
  for (const OrbitGlyph& glyph : kOrbitGlyphs) {
    const auto x_index = static_cast<uint8_t>(OrbitPhaseX + glyph.phase_offset);
    const auto y_index = static_cast<uint8_t>(OrbitPhaseY + glyph.phase_offset);
    DrawGlyph(static_cast<uint8_t>(glyph.ch), OrbitXTable[x_index], OrbitYTable[y_index]);
  }
  ++OrbitPhaseX;
  ++OrbitPhaseY;
}

void ResetOrbitLetters() {
  OrbitPhaseX = 0;
  OrbitPhaseY = kOrbitPhaseYStart;
}
