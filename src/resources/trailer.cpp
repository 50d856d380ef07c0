// SPDX-License-Identifier: GPL-3.0-or-later
// The program file's trailer: picture offsets, the scrambled release list and the expected checksum,
// all found from the end of the file.
#include "resources/trailer.h"

#include <stdexcept>

#include "platform/files.h"
#include "platform/process.h"

FileHandle OpenProgramFile() { return OpenFile(ProgramPath()); }

uint32_t ImageOffset(FileHandle& file, ImageSlot slot) {
  // 64-bit positions: a file shorter than the trailer seeks before its start and reads short (100).
  const int64_t entry = FileSize(file) - kTrailerBytes + 4 * static_cast<int64_t>(slot);
  FileSeek(file, entry);
  uint8_t bytes[4];
  FileRead(file, bytes, sizeof bytes);
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

std::array<uint8_t, kReleaseListBytes> ScrambleReleaseList(
    const std::array<uint8_t, kReleaseListBytes>& block) {
  std::array<uint8_t, kReleaseListBytes> out{};
  // The index stays below 92, so it fits a byte. A stored 0x41 at index 3 becomes 0x42, and a
  // second pass turns it back.
  for (int i = 0; i < kReleaseListBytes; ++i) out[i] = static_cast<uint8_t>(block[i] ^ i);
  return out;
}

ReleaseNames ParseReleaseList(const std::array<uint8_t, kReleaseListBytes>& plain) {
  ReleaseNames result;
  for (int k = 0; k < kReleaseNameRecords; ++k) {
    const uint8_t* record = plain.data() + k * kReleaseNameRecordBytes;
    const int length = record[0];
    // An empty record ends the list, even if later records hold data. Seven records of 13 bytes
    // take 91 of the 92 bytes; the last byte is not looked at.
    if (length == 0) break;
    if (length > kReleaseNameMaxChars) {
      // Names found before the bad record stay in the result, so callers must check this flag as
      // well.
      result.malformed = true;
      break;
    }
    result.names.emplace_back(reinterpret_cast<const char*>(record + 1), static_cast<size_t>(length));
  }
  return result;
}

std::array<uint8_t, kReleaseListBytes> BuildReleaseList(const std::vector<std::string>& names) {
  if (names.size() > static_cast<size_t>(kReleaseNameRecords)) {
    throw std::invalid_argument("at most seven release names");
  }
  // Starting from zeros gives a list of fewer than seven names its ending: the next record's
  // length byte is 0, where ParseReleaseList stops.
  std::array<uint8_t, kReleaseListBytes> plain{};
  for (size_t k = 0; k < names.size(); ++k) {
    const std::string& name = names[k];
    // An empty name would be read back as the end of the list and hide those after it.
    if (name.empty() || name.size() > static_cast<size_t>(kReleaseNameMaxChars)) {
      throw std::invalid_argument("a release name has 1 to 12 characters: \"" + name + "\"");
    }
    uint8_t* record = plain.data() + k * kReleaseNameRecordBytes;
    record[0] = static_cast<uint8_t>(name.size());
    for (size_t i = 0; i < name.size(); ++i) record[1 + i] = static_cast<uint8_t>(name[i]);
  }
  return plain;
}

ReleaseTrailer ReadReleaseTrailer(FileHandle& file) {
  ReleaseTrailer trailer;
  const int64_t size = FileSize(file);
  std::array<uint8_t, kReleaseListBytes> stored{};
  FileSeek(file, size - kTrailerBytes + kTrailerListOffset);
  FileRead(file, stored.data(), stored.size());
  trailer.plain_list = ScrambleReleaseList(stored);
  // A seek of its own is needed: the list ends at trailer offset 108, and four reserved bytes lie
  // before the checksum. Unlike the list, these bytes are kept as stored.
  FileSeek(file, size - kTrailerBytes + kTrailerChecksumOffset);
  FileRead(file, trailer.expected.data(), trailer.expected.size());
  return trailer;
}
