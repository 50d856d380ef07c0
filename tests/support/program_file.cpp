// SPDX-License-Identifier: GPL-3.0-or-later
// Synthetic pictures and program files for the tests; see program_file.h.
#include "support/program_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/slot_bmp.h"
#include "hosts/headless/headless_host.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/memory_files.h"

namespace {

// Builds test program files from formulas and seeds, so that a test can work out each byte it
// expects. Pictures go through the tools' encoder, then are joined after an executable with
// optional filler, and a trailer with their offsets, the scrambled name list and the checksum
// closes the file. Separate helpers compute the expected checksum and palette, and others mount
// the bytes and run code on a headless host. Numbers are stored low byte first, and sums meant for
// a byte wrap modulo 256.
void PutU16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

const SlotGeometry& Geometry(ImageSlot slot) { return kSlotGeometry[static_cast<int>(slot)]; }

}  // namespace

// Tests can call this to predict a table entry without reading the picture. For slot number 0,
// seed 3, index 1 it gives blue 25, green 84, red 106 and reserved 113, which is the red of entry
// 2. The last entry has no successor, so its reserved byte is 0.
StoredColour SlotPictureColour(ImageSlot slot, uint8_t seed, int index) {
  const int s = static_cast<int>(slot);
  StoredColour colour;
  colour.blue = static_cast<uint8_t>(index * 3 + seed * 7 + s * 11 + 1);
  colour.green = static_cast<uint8_t>(index * 5 + seed * 13 + s * 17 + 40);
  const auto red = [&](int i) {
    return i == 0 ? uint8_t{0} : static_cast<uint8_t>(i * 7 + seed * 3 + s * 29 + 90);
  };
  colour.red = red(index);
  colour.reserved = index < kPaletteEntries - 1 ? red(index + 1) : 0;  // where the loader takes that red
  return colour;
}

uint8_t SlotPicturePixel(ImageSlot slot, uint8_t seed, int x, int stored_row) {
  // The farewell remainder keeps clear of indexes 254 and 255, which ExpectedPaletteAfterLoad
  // gives a fixed colour: a sum of 303 becomes 49 there and 47 in the other slots.
  const int value = x * 7 + stored_row * 31 + seed * 5 + static_cast<int>(slot) + 1;
  return static_cast<uint8_t>(slot == ImageSlot::kFarewell ? value % 254 : value % 256);
}

size_t StoredRowOffset(ImageSlot slot, int stored_row) {
  return kPictureHeaderBytes + static_cast<size_t>(stored_row) * Geometry(slot).stored_row_bytes;
}

std::vector<uint8_t> MakeSlotPicture(ImageSlot slot, uint8_t seed) {
  const SlotGeometry& g = Geometry(slot);
  ColourTable table{};
  for (int i = 0; i < kPaletteEntries; ++i) {
    const StoredColour c = SlotPictureColour(slot, seed, i);
    table[static_cast<size_t>(i)] = {c.blue, c.green, c.red, c.reserved};
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(g.width) * g.height);
  for (int r = 0; r < g.height; ++r) {
    for (int x = 0; x < g.width; ++x) {
      // The pattern counts rows from the bottom, as a BMP stores them, while the encoder is handed
      // the top row first, so row 0 goes into the last row of the buffer.
      pixels[static_cast<size_t>(g.height - 1 - r) * g.width + x] = SlotPicturePixel(slot, seed, x, r);
    }
  }
  return EncodeSlotBmp(slot, pixels, table);
}

std::vector<uint8_t> MakeExecutable(size_t bytes, uint8_t fill) {
  if (bytes < 32) throw std::invalid_argument("MakeExecutable: at least 32 bytes");
  std::vector<uint8_t> exe(bytes, fill);
  exe[0] = 'M';
  exe[1] = 'Z';
  // Bytes used in the last 512-byte page, then the page count rounded up: 1000 bytes give 488 and
  // 2. A remainder of 0 means a full last page, so 512 bytes give 0 and 1.
  PutU16(exe, 2, static_cast<uint32_t>(bytes % 512));
  PutU16(exe, 4, static_cast<uint32_t>((bytes + 511) / 512));
  PutU16(exe, 6, 0);  // relocations
  PutU16(exe, 8, 2);  // header paragraphs
  return exe;
}

std::vector<uint8_t> MakePeExecutable(size_t bytes, uint8_t fill) {
  if (bytes < 0x48) throw std::invalid_argument("MakePeExecutable: at least 72 bytes");
  std::vector<uint8_t> exe = MakeExecutable(bytes, fill);
  // The field at 0x3C holds the offset of the PE header. Only the signature is written there; the
  // bytes after it stay as fill.
  PutU32(&exe[0x3C], 0x40);
  const uint8_t signature[4] = {'P', 'E', 0, 0};
  std::copy(signature, signature + 4, exe.begin() + 0x40);
  return exe;
}

std::array<std::vector<uint8_t>, kImageSlots> MakeSlotPictures(uint8_t seed) {
  std::array<std::vector<uint8_t>, kImageSlots> pictures;
  for (int s = 0; s < kImageSlots; ++s) {
    pictures[s] = MakeSlotPicture(static_cast<ImageSlot>(s), static_cast<uint8_t>(seed + s));
  }
  return pictures;
}

void WriteSlotPictureFiles(const std::string& folder, uint8_t seed) {
  std::filesystem::create_directories(folder);
  const auto pictures = MakeSlotPictures(seed);
  // Indexed by slot number, so the names must keep the order of the slots.
  const char* names[kImageSlots] = {"farewell.bmp", "altered.bmp", "integrity.bmp", "logo.bmp"};
  for (int s = 0; s < kImageSlots; ++s) {
    const std::string path = (std::filesystem::path(folder) / names[s]).string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pictures[s].data()),
              static_cast<std::streamsize>(pictures[s].size()));
    // A failed open also leaves the stream in a failed state, so this test covers both the open
    // and the write.
    if (!out) throw std::runtime_error(path + ": cannot be written");
  }
}

// Longer names are cut, names past the last record are dropped, and unused records keep length 0.
std::array<uint8_t, kReleaseListBytes> MakePlainList(const std::vector<std::string>& names) {
  std::array<uint8_t, kReleaseListBytes> plain{};
  for (size_t k = 0; k < names.size() && k < kReleaseNameRecords; ++k) {
    const std::string& name = names[k];
    const size_t n = std::min<size_t>(name.size(), kReleaseNameMaxChars);
    plain[k * kReleaseNameRecordBytes] = static_cast<uint8_t>(n);
    std::copy_n(name.begin(), n,
                plain.begin() + static_cast<std::ptrdiff_t>(k * kReleaseNameRecordBytes + 1));
  }
  return plain;
}

std::array<uint8_t, kTrailerBytes> MakeTrailer(const std::array<uint32_t, kImageSlots>& offsets,
                                               const std::array<uint8_t, kReleaseListBytes>& plain_list,
                                               ChecksumBytes checksum, std::array<uint8_t, 4> reserved) {
  std::array<uint8_t, kTrailerBytes> trailer{};
  for (int s = 0; s < kImageSlots; ++s) PutU32(&trailer[4 * s], offsets[s]);
  for (int i = 0; i < kReleaseListBytes; ++i) {
    // Each byte is XORed with its own position, so a length byte of 9 at position 13 is stored as
    // 4; the same XOR restores it.
    trailer[kTrailerListOffset + i] = static_cast<uint8_t>(plain_list[i] ^ i);
  }
  std::copy(reserved.begin(), reserved.end(), trailer.begin() + kTrailerReservedOffset);
  std::copy(checksum.begin(), checksum.end(), trailer.begin() + kTrailerChecksumOffset);
  return trailer;
}

AssembledProgramFile AssembleProgramFile(const ProgramFileParts& parts) {
  AssembledProgramFile out;
  out.bytes = parts.executable;
  for (int i = 0; i < kImageSlots; ++i) {
    const int slot = parts.order[i];
    out.bytes.insert(out.bytes.end(), parts.gap_before[i], 0xEE);
    // Taken after the filler, so it points at the picture itself: a 512-byte executable and a gap
    // of 10 give 522.
    out.offsets[slot] = static_cast<uint32_t>(out.bytes.size());
    const auto& picture = parts.pictures[slot];
    out.bytes.insert(out.bytes.end(), picture.begin(), picture.end());
  }
  out.bytes.insert(out.bytes.end(), parts.gap_before_trailer, 0xEE);
  // Overrides change only this copy; the returned offsets still say where the pictures really are.
  std::array<uint32_t, kImageSlots> entries = out.offsets;
  for (int s = 0; s < kImageSlots; ++s) {
    if (parts.override_offset[s]) entries[s] = parts.offset_override[s];
  }
  const auto trailer =
      MakeTrailer(entries, MakePlainList(parts.release_names), parts.checksum, parts.reserved);
  out.bytes.insert(out.bytes.end(), trailer.begin(), trailer.end());
  return out;
}

ChecksumBytes ReferenceFold(const std::vector<std::vector<uint8_t>>& files, ChecksumBytes start) {
  ChecksumBytes acc = start;
  // Kept across groups and files: a short last group overwrites only its first bytes, and the rest
  // stay from earlier groups.
  uint8_t w[4] = {0, 0, 0, 0};
  auto fold = [&](int n) {
    acc[0] ^= w[0];
    if (n >= 2) acc[1] ^= w[1];
    if (n >= 3) acc[2] ^= w[3];
    if (n == 4) acc[3] = acc[2] ^ w[3];
  };
  for (const auto& file : files) {
    int64_t remaining = static_cast<int64_t>(file.size());
    size_t position = 0;
    // A full last group is left to the tail below, so 8 bytes fold as 4 and 4. An empty file folds
    // nothing.
    while (remaining > 4) {
      std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(position), 4, w);
      fold(4);
      position += 4;
      remaining -= 4;
    }
    if (remaining > 0) {
      std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(position), remaining, w);
      fold(static_cast<int>(remaining));
    }
  }
  return acc;
}

DacPalette ExpectedPaletteAfterLoad(ImageSlot slot, const std::vector<uint8_t>& picture) {
  DacPalette palette{};
  auto g = [&](int entry, int component) -> uint8_t {
    // Dropping two bits turns 0..255 into the DAC's 0..63. A picture too short for its table makes
    // at() throw.
    return static_cast<uint8_t>(picture.at(kPalettePictureOffset + 4 * entry + component) >> 2);
  };
  // How many entries come from the picture; the ones left over are set to white or yellow at the
  // end.
  int taken = 255;
  if (slot == ImageSlot::kAltered) taken = 256;
  if (slot == ImageSlot::kFarewell) taken = 254;
  for (int i = 0; i < taken; ++i) {
    if (slot == ImageSlot::kLogo) {
      palette[i] = DacColor{g(i, 0), g(i, 1), g(i, 2)};
    } else {
      palette[i] = DacColor{g(i, 0), g(i, 2), g(i, 1)};
    }
  }
  const DacColor white{63, 63, 63};
  const DacColor yellow{63, 63, 0};
  if (slot == ImageSlot::kLogo) palette[255] = white;
  if (slot == ImageSlot::kIntegrity) palette[255] = yellow;
  if (slot == ImageSlot::kFarewell) palette[254] = palette[255] = yellow;
  return palette;
}

namespace {
// The function given to RunHeadless captures nothing and finds the body here, so runs must not be
// nested: an inner one would replace the body still running.
std::function<void()> headless_body;
}  // namespace

int RunHeadlessBody(std::function<void()> body, std::vector<std::string>* notes) {
  KeyScript keys;
  keys.trigger = KeyScript::Trigger::kNever;
  HeadlessHost host(keys);
  headless_body = std::move(body);
  const int code = RunHeadless(host, [] { headless_body(); });
  headless_body = nullptr;
  if (notes != nullptr) *notes = host.Notes();
  return code;
}

void MountProgramFile(std::vector<uint8_t> bytes, const std::string& path) {
  // UnmountMemoryFiles later drops the bytes but does not reset the program path.
  MountMemoryFile(path, std::move(bytes));
  SetProgramPath(path);
}

std::vector<uint8_t> PatternBytes(size_t count, uint32_t seed) {
  std::vector<uint8_t> bytes(count);
  // The odd multiplier gives different seeds different starting states. For one seed, a shorter
  // result is the beginning of a longer one.
  uint32_t state = seed * 2654435761u + 0x9E3779B9u;
  for (auto& b : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    b = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}
