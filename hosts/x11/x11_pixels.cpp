// SPDX-License-Identifier: GPL-3.0-or-later
#include "hosts/x11/x11_pixels.h"

#include <bit>
#include <cstring>
#include <initializer_list>

namespace {

// Converts 0x00RRGGBB pixels to the layout a screen uses. PaintsDirectly tells when no conversion
// is needed, and Converts whether the masks are ones the tables can serve. PixelConverter fills a
// 256-entry table per channel once, with values already shifted into place, so that each pixel
// costs three lookups before Convert stores it in the image's byte order.
constexpr bool kMachineMsbFirst = std::endian::native == std::endian::big;

}  // namespace

bool PaintsDirectly(const PixelLayout& layout) {
  return layout.bits_per_pixel == 32 && layout.red_mask == 0xFF0000 && layout.green_mask == 0xFF00 &&
         layout.blue_mask == 0xFF && layout.msb_first == kMachineMsbFirst;
}

bool Converts(const PixelLayout& layout) {
  if (layout.bits_per_pixel != 16 && layout.bits_per_pixel != 32) return false;
  for (const uint32_t mask : {layout.red_mask, layout.green_mask, layout.blue_mask}) {
    if (mask == 0) return false;
    const int bits = std::popcount(mask);
    // One run of bits, inside the pixel.
    if (bits > 16 || (mask >> std::countr_zero(mask)) != (1u << bits) - 1) return false;
    if (layout.bits_per_pixel == 16 && mask > 0xFFFF) return false;
  }
  return true;
}

PixelConverter::PixelConverter(const PixelLayout& layout) : layout_(layout) {
  FillChannel(layout.red_mask, red_);
  FillChannel(layout.green_mask, green_);
  FillChannel(layout.blue_mask, blue_);
}

// Narrow channels drop low bits: 0xFF in 5 bits is 31. Wide ones repeat the byte so that full
// stays full: 0xAB in 10 bits is 0x2AC | 0x2 = 0x2AE, and 0xFF gives 0x3FF.
void PixelConverter::FillChannel(uint32_t mask, uint32_t (&table)[256]) {
  const int shift = mask == 0 ? 0 : std::countr_zero(mask);
  const int bits = std::popcount(mask);
  for (uint32_t v8 = 0; v8 < 256; ++v8) {
    uint32_t v = 0;
    if (bits <= 8) {
      v = v8 >> (8 - bits);
    } else {
      // Wider: the 8 bits on top, repeated below them as far as they go.
      for (int filled = 0; filled < bits; filled += 8) {
        const int down = bits - filled - 8;
        v |= down >= 0 ? v8 << down : v8 >> -down;
      }
    }
    table[v8] = bits == 0 ? 0 : v << shift;
  }
}

uint32_t PixelConverter::Pixel(uint32_t rgb) const {
  return red_[(rgb >> 16) & 0xFF] | green_[(rgb >> 8) & 0xFF] | blue_[rgb & 0xFF];
}

void PixelConverter::Convert(const uint32_t* from, uint8_t* to, int n) const {
  if (layout_.bits_per_pixel == 16) {
    for (int i = 0; i < n; ++i) {
      const uint32_t p = Pixel(from[i]);
      to[2 * i + (layout_.msb_first ? 1 : 0)] = static_cast<uint8_t>(p);
      to[2 * i + (layout_.msb_first ? 0 : 1)] = static_cast<uint8_t>(p >> 8);
    }
    return;
  }
  const bool swap = layout_.msb_first != kMachineMsbFirst;
  for (int i = 0; i < n; ++i) {
    uint32_t p = Pixel(from[i]);
    if (swap) p = __builtin_bswap32(p);
    // Copied bytewise, since the destination is a byte pointer with no alignment promised.
    std::memcpy(to + 4 * static_cast<size_t>(i), &p, 4);
  }
}
