// SPDX-License-Identifier: GPL-3.0-or-later
// Little-endian fields of BMP headers and of the trailer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Builds and splits little-endian integers byte by byte, whatever the host's byte order or the
// alignment: 36 04 00 00 reads as 1078. Bounds are not checked; the caller makes sure the bytes
// exist.
inline uint32_t U32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}
inline uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U32(b.data() + at); }
inline uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
inline void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
