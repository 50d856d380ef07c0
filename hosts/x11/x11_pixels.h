// SPDX-License-Identifier: GPL-3.0-or-later
// The painter's pixels (0x00RRGGBB words) in an X image's own: a TrueColor visual's channel masks (8-bit
// channels, 10-bit ones of a 30-bit screen, 5/6-bit ones of a 16- or 15-bit screen), 16 or 32 bits a
// pixel, in either byte order. A channel narrower than 8 bits keeps its top bits; a wider one repeats its
// top bits below them (0 stays 0, 255 becomes all ones).
#pragma once

#include <cstddef>
#include <cstdint>

struct PixelLayout {
  uint32_t red_mask = 0xFF0000;
  uint32_t green_mask = 0xFF00;
  uint32_t blue_mask = 0xFF;
  int bits_per_pixel = 32;
  bool msb_first = false;  // the image's byte order: most significant byte first
};

// Whether the painter can draw straight into an image of this layout on this machine (0x00RRGGBB in
// 32-bit words of the machine's byte order).
bool PaintsDirectly(const PixelLayout& layout);
// Whether Convert can write this layout (16 or 32 bits a pixel, channels of 1 to 16 bits).
bool Converts(const PixelLayout& layout);

class PixelConverter {
 public:
  explicit PixelConverter(const PixelLayout& layout);
  // The pixel of colour 0x00RRGGBB, as a value of the layout's width (before its byte order).
  uint32_t Pixel(uint32_t rgb) const;
  // n pixels of `from` into `to` (bytes, in the layout's width and byte order).
  void Convert(const uint32_t* from, uint8_t* to, int n) const;

 private:
  // Each channel's 256 values, in place in the pixel.
  static void FillChannel(uint32_t mask, uint32_t (&table)[256]);
  PixelLayout layout_;
  uint32_t red_[256], green_[256], blue_[256];
};
