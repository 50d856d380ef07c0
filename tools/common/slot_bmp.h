// SPDX-License-Identifier: GPL-3.0-or-later
// The picture files of the four slots, written one way for every tool and test: the 8-bit BMP form the
// loader reads with fixed sizes (a 1078-byte header with the colour table, rows bottom-up padded with
// zeros to the stored row length), with the slot's important-colours count and byte 53 left 0.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "resources/trailer.h"

// One colour-table entry as stored: blue, green, red, reserved.
using StoredEntry = std::array<uint8_t, 4>;
using ColourTable = std::array<StoredEntry, 256>;

// `pixels` holds width x height palette indices of the slot's size, top row first. The table is stored
// as given (tests store any bytes); MakeSlotColourTable (resources/picture.h) gives the table that follows
// the slot's palette rule. std::invalid_argument when the pixels do not fit the slot's size or use an index
// the slot keeps for its text.
std::vector<uint8_t> EncodeSlotBmp(ImageSlot slot, const std::vector<uint8_t>& pixels,
                                   const ColourTable& table);
