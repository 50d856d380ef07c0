// Putting up one of the four pictures: the palette from its colour table, read one byte early (picture
// offset 53) so every entry's red is the reserved byte before it, with the slot's component order and
// fixed text colours; then its rows, bottom row first, each read with one request straight into screen
// memory or, for the logo, into a fresh heap row.
#include "resources/picture.h"

#include "platform/display.h"
#include "platform/files.h"
#include "platform/process.h"

uint8_t* LogoRows[kLogoHeight] = {};

namespace {

constexpr int kPaletteBufferBytes = 1024;

struct SlotUse {
  int entries_from_buffer;
  bool green_blue_swapped;  // g0, g2, g1 instead of g0, g1, g2
  int fixed_entries;        // the last ones, each fixed_colour
  DacColor fixed_colour;
  int first_column;  // where a screen row starts
};

constexpr DacColor kWhite{255, 255, 255};
constexpr DacColor kYellow{255, 255, 0};

constexpr SlotUse kSlotUses[kImageSlots] = {
    {254, true, 2, kYellow, 60},  // farewell
    {256, true, 0, {}, 82},       // altered, with colour 0 at column 81
    {255, true, 1, kYellow, 30},  // integrity
    {255, false, 1, kWhite, 0},   // logo, into LogoRows
};

void UploadPalette(const SlotUse& use, const uint8_t (&buffer)[kPaletteBufferBytes]) {
  SetDacWriteIndex(0);
  for (int i = 0; i < use.entries_from_buffer; ++i) {
    const uint8_t* g = buffer + 4 * i;
    if (use.green_blue_swapped) {
      WriteDacEntry(g[0] >> 2, g[2] >> 2, g[1] >> 2);
    } else {
      WriteDacEntry(g[0] >> 2, g[1] >> 2, g[2] >> 2);
    }
  }
  for (int i = 0; i < use.fixed_entries; ++i) {
    WriteDacEntry(use.fixed_colour.red, use.fixed_colour.green, use.fixed_colour.blue);
  }
}

}  // namespace

void LoadPicture(ImageSlot slot) {
  const int s = static_cast<int>(slot);
  const SlotUse& use = kSlotUses[s];
  const SlotGeometry& geometry = kSlotGeometry[s];

  FileHandle file = OpenProgramFile();
  const int64_t offset = ImageOffset(file, slot);
  uint8_t palette[kPaletteBufferBytes];
  FileSeek(file, offset + kPalettePictureOffset);
  FileRead(file, palette, sizeof palette);
  FileSeek(file, offset + kPictureHeaderBytes);

  UploadPalette(use, palette);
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

void LoadLogo() { LoadPicture(ImageSlot::kLogo); }

void ResetPictures() {
  for (auto& row : LogoRows) row = nullptr;
}
