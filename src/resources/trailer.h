// SPDX-License-Identifier: GPL-3.0-or-later
// The program file: the executable, then four appended BMP pictures, then a 116-byte trailer holding
// the pictures' offsets, the scrambled list of release file names and the expected release checksum.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

inline constexpr int kTrailerBytes = 116;
inline constexpr int kReleaseListBytes = 92;
inline constexpr int kReleaseNameRecords = 7;
inline constexpr int kReleaseNameRecordBytes = 13;
inline constexpr int kReleaseNameMaxChars = 12;
inline constexpr int kTrailerListOffset = 16;       // S - 100
inline constexpr int kTrailerReservedOffset = 108;  // S - 8
inline constexpr int kTrailerChecksumOffset = 112;  // S - 4

enum class ImageSlot : uint8_t { kFarewell = 0, kAltered = 1, kIntegrity = 2, kLogo = 3 };
inline constexpr int kImageSlots = 4;

struct SlotGeometry {
  int width;
  int height;
  int stored_row_bytes;
  int picture_bytes;  // 1078 + stored_row_bytes * height
};
inline constexpr int kPictureHeaderBytes = 1078;
inline constexpr int kPalettePictureOffset = 53;  // one byte before the colour table
inline constexpr std::array<SlotGeometry, kImageSlots> kSlotGeometry = {{
    {197, 200, 200, 41'078},
    {155, 200, 156, 32'278},
    {257, 200, 260, 53'078},
    {568, 142, 568, 81'734},
}};

// Opens the file at ProgramPath for reading; failures are fatal.
FileHandle OpenProgramFile();
// Reads trailer entry 4 * slot from the end of the open program file: the picture's file offset.
uint32_t ImageOffset(FileHandle& file, ImageSlot slot);

// The plain (unscrambled) list: byte i = stored byte i XOR i. Scrambling is the same operation.
std::array<uint8_t, kReleaseListBytes> ScrambleReleaseList(
    const std::array<uint8_t, kReleaseListBytes>& block);

struct ReleaseNames {
  std::vector<std::string> names;  // records 0.. up to the first empty one, at most seven
  bool malformed = false;          // a record's length byte exceeds 12
};
// Takes the names from a plain (unscrambled) list block.
ReleaseNames ParseReleaseList(const std::array<uint8_t, kReleaseListBytes>& plain);
// Builds a plain list block from at most seven names of 1..12 characters (std::invalid_argument otherwise).
std::array<uint8_t, kReleaseListBytes> BuildReleaseList(const std::vector<std::string>& names);

// What the release check reads from the trailer: the plain list and the expected checksum bytes.
struct ReleaseTrailer {
  std::array<uint8_t, kReleaseListBytes> plain_list{};
  std::array<uint8_t, 4> expected{};
};
// Reads both from the end of the open program file; failures (a file shorter than the trailer
// included: a short read, error 100) are fatal.
ReleaseTrailer ReadReleaseTrailer(FileHandle& file);
