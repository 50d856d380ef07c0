// Writing a picture in the form its slot expects, and reading back the colours the loader will show.
//
// The loader takes the colour table from picture offset 53, one byte early, so on screen entry i gets
// its red from the byte before entry i's blue. The logo shows the table's blue as green and its green
// as blue; the three screen pictures keep green and blue in place. Each component is shifted right by 2.
#include <cmath>
#include <stdexcept>

#include "art.h"

namespace artgen {

namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  Put16(out, at, v & 0xFFFF);
  Put16(out, at + 2, v >> 16);
}

// A 6-bit level widened to a table byte whose top six bits are that level.
uint8_t TableByte(float level) {
  const long v = std::lround(level);
  const int six = static_cast<int>(v < 0 ? 0 : (v > 63 ? 63 : v));
  return static_cast<uint8_t>(six << 2 | six >> 4);
}

constexpr int kFarewellImportantColours = 254;
constexpr int kFarewellLastUsableEntry = 253;

}  // namespace

std::vector<uint8_t> EncodeBmp(ImageSlot slot, const Picture& picture) {
  const SlotGeometry& geometry = kSlotGeometry[static_cast<int>(slot)];
  if (picture.width != geometry.width || picture.height != geometry.height) {
    throw std::logic_error("picture does not fit its slot");
  }
  std::vector<uint8_t> out(static_cast<size_t>(geometry.picture_bytes), 0);
  const uint32_t pixel_bytes = static_cast<uint32_t>(geometry.stored_row_bytes * geometry.height);

  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<uint32_t>(geometry.picture_bytes));
  Put32(out, 10, kPictureHeaderBytes);
  Put32(out, 14, 40);
  Put32(out, 18, static_cast<uint32_t>(geometry.width));
  Put32(out, 22, static_cast<uint32_t>(geometry.height));
  Put16(out, 26, 1);
  Put16(out, 28, 8);
  Put32(out, 30, 0);
  Put32(out, 34, pixel_bytes);
  Put32(out, 38, 2835);
  Put32(out, 42, 2835);
  Put32(out, 46, 256);
  Put32(out, 50, slot == ImageSlot::kFarewell ? kFarewellImportantColours : 256);  // byte 53 stays 0

  for (int i = 0; i < 256; ++i) {
    const ScreenColour& c = picture.colours[static_cast<size_t>(i)];
    const size_t at = 54 + 4 * static_cast<size_t>(i);
    if (slot == ImageSlot::kLogo) {
      out[at] = TableByte(c.green);     // table blue shows as green
      out[at + 1] = TableByte(c.blue);  // table green shows as blue
    } else {
      out[at] = TableByte(c.blue);
      out[at + 1] = TableByte(c.green);
    }
    out[at + 2] = 0;  // red: never shown
    out[at + 3] = 0;  // reserved: becomes the red of the next entry on screen
  }

  for (int row = 0; row < geometry.height; ++row) {
    const int source_row = geometry.height - 1 - row;  // bottom row first
    const size_t at = kPictureHeaderBytes + static_cast<size_t>(row) * geometry.stored_row_bytes;
    for (int x = 0; x < geometry.width; ++x) {
      const uint8_t index = picture.At(x, source_row);
      if (slot == ImageSlot::kFarewell && index > kFarewellLastUsableEntry) {
        throw std::logic_error("farewell picture uses a fixed entry");
      }
      out[at + static_cast<size_t>(x)] = index;
    }
  }
  return out;
}

std::array<Rgb6, 256> ScreenPalette(ImageSlot slot, const std::vector<uint8_t>& bmp) {
  std::array<Rgb6, 256> palette{};
  const uint8_t* buffer = bmp.data() + kPalettePictureOffset;  // 1024 bytes from offset 53
  for (int i = 0; i < 256; ++i) {
    const uint8_t g0 = buffer[4 * i];
    const uint8_t g1 = buffer[4 * i + 1];
    const uint8_t g2 = buffer[4 * i + 2];
    if (slot == ImageSlot::kLogo) {
      palette[i] = {static_cast<uint8_t>(g0 >> 2), static_cast<uint8_t>(g1 >> 2),
                    static_cast<uint8_t>(g2 >> 2)};
    } else {
      palette[i] = {static_cast<uint8_t>(g0 >> 2), static_cast<uint8_t>(g2 >> 2),
                    static_cast<uint8_t>(g1 >> 2)};
    }
  }
  constexpr Rgb6 kWhite{63, 63, 63};
  constexpr Rgb6 kYellow{63, 63, 0};
  switch (slot) {
    case ImageSlot::kLogo: palette[255] = kWhite; break;
    case ImageSlot::kIntegrity: palette[255] = kYellow; break;
    case ImageSlot::kAltered: break;
    case ImageSlot::kFarewell:
      palette[254] = kYellow;
      palette[255] = kYellow;
      break;
  }
  return palette;
}

}  // namespace artgen
