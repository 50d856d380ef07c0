// SPDX-License-Identifier: GPL-3.0-or-later
// Putting up one of the four pictures: the palette from its colour table, read one byte early (picture
// offset 53) so every entry's red is the reserved byte before it, with the slot's component order and
// fixed text colours; then its rows, bottom row first, each read with one request straight into screen
// memory or, for the logo, into a fresh heap row.
#include "resources/picture.h"

#include <stdexcept>

#include "platform/display.h"
#include "platform/files.h"
#include "platform/process.h"

uint8_t* LogoRows[kLogoHeight] = {};

namespace {

constexpr int kPaletteBufferBytes = 1024;

constexpr bool EveryRuleFillsTheDac() {
  for (const SlotPaletteRule& rule : kSlotPaletteRules) {
    if (rule.table_entries + rule.fixed_entries != kPaletteEntries) return false;
  }
  return true;
}
static_assert(EveryRuleFillsTheDac(), "a load writes all 256 DAC entries, the fixed ones last");

// Every entry through the DAC in order: the colour table's entries, then the fixed ones (256 in all).
void UploadPalette(ImageSlot slot, const uint8_t (&buffer)[kPaletteBufferBytes]) {
  const SlotPaletteRule& use = kSlotPaletteRules[static_cast<int>(slot)];
  const DacPalette palette = SlotScreenPalette(slot, buffer);
  SetDacWriteIndex(0);
  for (int i = 0; i < use.table_entries + use.fixed_entries; ++i) {
    WriteDacEntry(palette[i].red, palette[i].green, palette[i].blue);
  }
}

}  // namespace

void LoadPicture(ImageSlot slot) {
  const int s = static_cast<int>(slot);
  const SlotPaletteRule& use = kSlotPaletteRules[s];
  const SlotGeometry& geometry = kSlotGeometry[s];

  FileHandle file = OpenProgramFile();
  const int64_t offset = ImageOffset(file, slot);
  uint8_t palette[kPaletteBufferBytes];
  FileSeek(file, offset + kPalettePictureOffset);
  FileRead(file, palette, sizeof palette);
  FileSeek(file, offset + kPictureHeaderBytes);

  UploadPalette(slot, palette);
  if (slot == ImageSlot::kFarewell) ClearScreenMemory();

  const auto row_bytes = static_cast<size_t>(geometry.stored_row_bytes);
  for (int r = geometry.height - 1; r >= 0; --r) {
    if (slot == ImageSlot::kLogo) {
      LogoRows[r] = TakeHeap(kLogoWidth);
      FileRead(file, LogoRows[r], row_bytes);
      continue;
    }
    uint8_t* row = ScreenMemory + r * kScreenWidth;
    if (slot == ImageSlot::kAltered) row[use.first_column - 1] = 0;
    FileRead(file, row + use.first_column, row_bytes);
  }
  FileClose(file);
}

DacPalette SlotScreenPalette(ImageSlot slot, const uint8_t* from_offset_53) {
  const SlotPaletteRule& use = kSlotPaletteRules[static_cast<int>(slot)];
  DacPalette palette{};
  for (int i = 0; i < use.table_entries; ++i) {
    const uint8_t* g = from_offset_53 + 4 * i;
    palette[i] = use.green_blue_swapped
                     ? DacColor{static_cast<uint8_t>(g[0] >> 2), static_cast<uint8_t>(g[2] >> 2),
                                static_cast<uint8_t>(g[1] >> 2)}
                     : DacColor{static_cast<uint8_t>(g[0] >> 2), static_cast<uint8_t>(g[1] >> 2),
                                static_cast<uint8_t>(g[2] >> 2)};
  }
  const DacColor fixed{static_cast<uint8_t>(use.fixed_colour.red & 63),
                       static_cast<uint8_t>(use.fixed_colour.green & 63),
                       static_cast<uint8_t>(use.fixed_colour.blue & 63)};
  for (int i = 0; i < use.fixed_entries; ++i) palette[kPaletteEntries - 1 - i] = fixed;
  return palette;
}

SlotColourTable MakeSlotColourTable(ImageSlot slot, const DacColor* shown, size_t count) {
  if (count > static_cast<size_t>(kPaletteEntries)) throw std::invalid_argument("more than 256 colours");
  if (count > 0 && (shown[0].red & 63) != 0)
    throw std::invalid_argument("entry 0 shows no red (byte 53 is 0)");
  const auto widen = [](uint8_t v) { return static_cast<uint8_t>((v & 63) << 2 | (v & 63) >> 4); };
  const bool swapped = kSlotPaletteRules[static_cast<int>(slot)].green_blue_swapped;
  SlotColourTable table{};
  for (size_t i = 0; i < count; ++i) {
    const DacColor c = shown[i];
    // The table's blue byte shows as blue and its green byte as green; on the logo the other way round.
    table[i] = swapped ? std::array<uint8_t, 4>{widen(c.blue), widen(c.green), widen(c.red), 0}
                       : std::array<uint8_t, 4>{widen(c.green), widen(c.blue), widen(c.red), 0};
    if (i > 0) table[i - 1][3] = widen(c.red);
  }
  return table;
}

void LoadLogo() { LoadPicture(ImageSlot::kLogo); }

void ResetPictures() {
  for (auto& row : LogoRows) row = nullptr;
}
