// The release checksum: a 4-byte XOR fold over the listed release files, compared with the value the
// trailer carries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The accumulator's value when the program starts; the packer starts its fold from the same bytes.
inline constexpr std::array<uint8_t, 4> kChecksumStart = {0x51, 0x56, 0x4B, 0x21};

using ChecksumBytes = std::array<uint8_t, 4>;
extern ChecksumBytes ChecksumAccumulator;

bool VerifyRelease();
void ResetChecksum();
