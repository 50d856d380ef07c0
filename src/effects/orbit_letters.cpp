// SPDX-License-Identifier: GPL-3.0-or-later
// The orbiting letters: two groups of five glyphs (a dot, the tag's three letters and a dot) half an
// orbit apart, circling counter-clockwise on an ellipse around (170, 90). Each glyph's x and y come from
// the orbit tables, the y phase running 64 steps (a quarter period) ahead of the x phase; both advance
// one step per frame, so the figure repeats every 256 frames. Along the top each group reads dot, tag,
// dot (".QVK." by default): the tag's last letter leads the orbit.
#include "effects/orbit_letters.h"

#include "content/group_texts.h"
#include "effects/wave_tables.h"
#include "font/font.h"

uint8_t OrbitPhaseX = 0;
uint8_t OrbitPhaseY = 64;
std::array<char, 3> OrbitTag = {'Q', 'V', 'K'};

namespace {

constexpr uint8_t kOrbitPhaseYStart = 64;

// A glyph's phase offset and what it shows: a dot, or the tag's letter at that index.
struct OrbitGlyph {
  uint8_t phase_offset;
  int tag_index;  // -1: a dot
};

constexpr OrbitGlyph kOrbitGlyphs[] = {
    {0, -1}, {16, 2}, {32, 1}, {48, 0}, {64, -1}, {128, -1}, {144, 2}, {160, 1}, {176, 0}, {192, -1},
};

}  // namespace

void SetOrbitTag(std::string_view tag) {
  for (size_t i = 0; i < OrbitTag.size(); ++i) OrbitTag[i] = i < tag.size() ? tag[i] : ' ';
}

void DrawOrbitLetters() {
  for (const OrbitGlyph& glyph : kOrbitGlyphs) {
    const auto x_index = static_cast<uint8_t>(OrbitPhaseX + glyph.phase_offset);
    const auto y_index = static_cast<uint8_t>(OrbitPhaseY + glyph.phase_offset);
    const char ch = glyph.tag_index < 0 ? '.' : OrbitTag[static_cast<size_t>(glyph.tag_index)];
    DrawGlyph(static_cast<uint8_t>(ch), OrbitXTable[x_index], OrbitYTable[y_index]);
  }
  ++OrbitPhaseX;
  ++OrbitPhaseY;
}

void ResetOrbitLetters() {
  OrbitPhaseX = 0;
  OrbitPhaseY = kOrbitPhaseYStart;
  SetOrbitTag(DefaultGroupTexts().tag);
}
