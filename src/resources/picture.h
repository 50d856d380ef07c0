// SPDX-License-Identifier: GPL-3.0-or-later
// Loading one of the four appended pictures: all 256 palette entries from its colour table (read one
// byte early, from picture offset 53) and fixed text colours, then its rows, bottom row first, straight
// into screen memory or, for the logo, into 142 heap rows.
#pragma once

#include <array>
#include <cstdint>

#include "platform/display.h"
#include "resources/trailer.h"

inline constexpr int kLogoWidth = 568;
inline constexpr int kLogoHeight = 142;

// How a slot's picture becomes colours on screen. The loader takes the first `table_entries` palette
// entries from the colour table read one byte early (picture offset 53): entry i's red is the byte
// before entry i's blue (byte 53 for entry 0, which is always 0, else the reserved byte of entry i - 1,
// which carries entry i's red; 0 in the default pictures); green and blue come from the table's green and
// blue bytes, swapped for the logo. The last `fixed_entries` entries get fixed_colour. Pixels may use indices
// 0..highest_pixel_index.
struct SlotPaletteRule {
  int table_entries;
  bool green_blue_swapped;  // DAC green from the table's green byte (g0, g2, g1); the logo: g0, g1, g2
  int fixed_entries;
  DacColor fixed_colour;  // a written byte counts with its low 6 bits
  int highest_pixel_index;
  int important_colours;  // the header's count (its high byte is byte 53, so always below 256 * 256)
  int first_column;       // where a screen row starts (the logo: its own rows)
};
inline constexpr DacColor kFixedWhite{255, 255, 255};
inline constexpr DacColor kFixedYellow{255, 255, 0};
inline constexpr std::array<SlotPaletteRule, kImageSlots> kSlotPaletteRules = {{
    {254, true, 2, kFixedYellow, 253, 254, 60},  // farewell: 254 and 255 kept for its text
    {256, true, 0, {}, 255, 256, 82},            // altered, with colour 0 at column 81
    {255, true, 1, kFixedYellow, 255, 256, 30},  // integrity
    {255, false, 1, kFixedWhite, 255, 256, 0},   // logo, into LogoRows
}};

// The palette a load of this slot leaves, from the 1024 bytes at picture offset 53 (6-bit components).
DacPalette SlotScreenPalette(ImageSlot slot, const uint8_t* from_offset_53);
// The whole colour table (256 entries of blue, green, red, reserved) that shows `shown` (6-bit colours,
// entries past its end black) in this slot: green and blue in the slot's order, each entry's red in its
// own red byte and in the reserved byte of the entry before it, where the loader takes it from; entry
// 255's reserved byte 0. Entry 0's red comes from byte 53, which stays 0, so entry 0 must have no red
// (std::invalid_argument otherwise). Each component v is stored as (v << 2) | (v >> 4).
using SlotColourTable = std::array<std::array<uint8_t, 4>, 256>;
SlotColourTable MakeSlotColourTable(ImageSlot slot, const DacColor* shown, size_t count);

// LogoRows[0] is the top row of the logo; each row is its own heap block of 568 bytes.
extern uint8_t* LogoRows[kLogoHeight];

void LoadPicture(ImageSlot slot);
void LoadLogo();
// Forgets the logo rows (the heap itself is reset by the platform).
void ResetPictures();
