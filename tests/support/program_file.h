// SPDX-License-Identifier: GPL-3.0-or-later
// Synthetic program files for tests: valid slot pictures with a deterministic pattern and a known
// colour table, a small MZ executable, whole program files assembled in memory (pictures in any order,
// with gaps), a plain 4-byte-read fold over release files, and the palette a picture load must leave.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "integrity/checksum.h"
#include "platform/display.h"
#include "resources/trailer.h"

// One colour-table entry as stored in the picture: blue, green, red, reserved.
struct StoredColour {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
};

// The colour table MakeSlotPicture writes: every component differs between entries, slots and seeds;
// entry 0 has no red and each reserved byte carries the next entry's red, as the packer requires.
StoredColour SlotPictureColour(ImageSlot slot, uint8_t seed, int index);
// The palette index MakeSlotPicture stores at column x of stored row r (row 0 is the bottom row).
// Always in 0..253 for the farewell slot, so the picture passes the packer's checks.
uint8_t SlotPicturePixel(ImageSlot slot, uint8_t seed, int x, int stored_row);

// A complete, valid 8-bit BMP of the slot's size, through the tools' encoder: 1078-byte header, the
// colour table above, byte 53 0, rows padded with zeros to the stored row length, 256 (farewell: 254)
// important colours.
std::vector<uint8_t> MakeSlotPicture(ImageSlot slot, uint8_t seed);

// Picture accessors for tests that poke at a picture: colour-table entry i starts at 54 + 4i,
// stored row r at 1078 + r * stored_row_bytes.
inline constexpr size_t ColourTableOffset(int index) { return 54 + 4 * static_cast<size_t>(index); }
size_t StoredRowOffset(ImageSlot slot, int stored_row);

// An MS-DOS executable of exactly `bytes` bytes (at least 32) whose MZ header declares that length.
std::vector<uint8_t> MakeExecutable(size_t bytes, uint8_t fill = 0x90);
// The same with a PE header after it ("PE\0\0" at offset 0x40), as the Windows build is: an executable
// `introtool pack` takes (at least 72 bytes).
std::vector<uint8_t> MakePeExecutable(size_t bytes, uint8_t fill = 0x90);

struct ProgramFileParts {
  std::vector<uint8_t> executable = MakeExecutable(512);
  // Indexed by slot number.
  std::array<std::vector<uint8_t>, kImageSlots> pictures;
  // Slot numbers in the order the pictures follow the executable.
  std::array<int, kImageSlots> order = {0, 1, 2, 3};
  // Filler bytes put in front of the picture at order position i (0xEE bytes), and before the trailer.
  std::array<size_t, kImageSlots> gap_before = {0, 0, 0, 0};
  size_t gap_before_trailer = 0;
  std::vector<std::string> release_names;  // at most seven, each at most 12 characters
  ChecksumBytes checksum = kChecksumStart;
  std::array<uint8_t, 4> reserved = {0, 0, 0, 0};
  // When set, trailer entry s holds offset_override[s] instead of the real offset (s = slot).
  std::array<bool, kImageSlots> override_offset = {false, false, false, false};
  std::array<uint32_t, kImageSlots> offset_override = {0, 0, 0, 0};
};

// Four pictures MakeSlotPicture(slot, seed + slot).
std::array<std::vector<uint8_t>, kImageSlots> MakeSlotPictures(uint8_t seed);

// The four pictures MakeSlotPictures(seed) as farewell.bmp, altered.bmp, integrity.bmp and logo.bmp in a
// folder (made when missing), to pack with `introtool pack`.
void WriteSlotPictureFiles(const std::string& folder, uint8_t seed);

// Where each picture was put (file offsets, by slot) and the bytes.
struct AssembledProgramFile {
  std::vector<uint8_t> bytes;
  std::array<uint32_t, kImageSlots> offsets = {0, 0, 0, 0};
};
AssembledProgramFile AssembleProgramFile(const ProgramFileParts& parts);

// Builds a trailer by hand: offsets by slot, a plain list block (scrambled here), reserved, checksum.
std::array<uint8_t, kTrailerBytes> MakeTrailer(const std::array<uint32_t, kImageSlots>& offsets,
                                               const std::array<uint8_t, kReleaseListBytes>& plain_list,
                                               ChecksumBytes checksum,
                                               std::array<uint8_t, 4> reserved = {0, 0, 0, 0});
// A plain list block: record k holds names[k] (length byte, then its characters); at most seven records
// are written. Tests that need a malformed record poke its length byte (plain[13 * k]) afterwards.
std::array<uint8_t, kReleaseListBytes> MakePlainList(const std::vector<std::string>& names);

// The fold as the program describes it, one 4-byte read per group, written as plainly as possible, over
// the release files' contents in list order. The group buffer starts as zeros.
ChecksumBytes ReferenceFold(const std::vector<std::vector<uint8_t>>& files,
                            ChecksumBytes start = kChecksumStart);

// The DAC palette LoadPicture(slot) leaves when it reads this picture (6-bit components).
DacPalette ExpectedPaletteAfterLoad(ImageSlot slot, const std::vector<uint8_t>& picture);

// Mounts bytes as a memory file under `path` and makes it the program path.
void MountProgramFile(std::vector<uint8_t> bytes, const std::string& path = "/memory/quorvantis.exe");

// Runs body on a fresh headless platform (no key ever pending) and returns the exit code: 0 when the
// body returns, the error number when it ends through FatalError. The lines the run noted for whoever
// started it go to *notes when given.
int RunHeadlessBody(std::function<void()> body, std::vector<std::string>* notes = nullptr);

// Deterministic pseudo-random bytes.
std::vector<uint8_t> PatternBytes(size_t count, uint32_t seed);
