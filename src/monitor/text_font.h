// SPDX-License-Identifier: GPL-3.0-or-later
// The 8x16 character set of the emulated text mode (9x16 cells on screen, as on a VGA).
#pragma once

#include <array>
#include <cstdint>

// TextFont8x16[ch][row]: bit 7 is the leftmost of the glyph's 8 columns.
extern const std::array<std::array<uint8_t, 16>, 256> TextFont8x16;
