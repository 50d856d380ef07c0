// SPDX-License-Identifier: GPL-3.0-or-later
// The trailer read back from the end of a regular file, and its names and bytes made printable.
#include "introtool/trailer_view.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "introtool/little_endian.h"
#include "introtool/regular_file.h"
#include "resources/texts_block.h"

// Splits the last bytes of a program file into fields, then follows one of those fields to an
// optional block of texts. ReadTrailerView must run first, since ReadProgramTexts takes the
// block's offset and the file size from its TrailerView and opens the same path again. The
// expected checksum is only copied out here, not compared with anything. PrintableName and
// HexBytes are independent helpers that turn names and four-byte fields into text.
std::optional<TrailerView> ReadTrailerView(const std::string& path, std::string* error) {
  std::string why;
  const int fd = OpenRegularFile(path, &why);
  if (fd < 0) {
    *error = path + ": cannot be read: " + why;
    return std::nullopt;
  }
  struct stat info {};
  ::fstat(fd, &info);
  if (info.st_size < kTrailerBytes) {
    ::close(fd);
    *error = path + ": " + std::to_string(info.st_size) + " bytes, shorter than the 116-byte trailer";
    return std::nullopt;
  }
  uint8_t t[kTrailerBytes];
  const int64_t n = ReadAt(fd, info.st_size - kTrailerBytes, t, sizeof t, &why);
  ::close(fd);
  // A short count without an error means the file lost bytes after fstat, so why is used only when
  // n is negative.
  if (n != kTrailerBytes) {
    *error = path + ": cannot be read: " + (n < 0 ? why : "it shrank while read");
    return std::nullopt;
  }
  TrailerView view;
  view.file_bytes = info.st_size;
  for (int s = 0; s < kImageSlots; ++s) view.offsets[s] = U32(t + 4 * s);
  std::array<uint8_t, kReleaseListBytes> stored{};
  std::memcpy(stored.data(), t + kTrailerListOffset, stored.size());
  view.plain_list = ScrambleReleaseList(stored);
  view.names = ParseReleaseList(view.plain_list);
  std::memcpy(view.reserved.data(), t + kTrailerReservedOffset, 4);
  std::memcpy(view.expected.data(), t + kTrailerChecksumOffset, 4);
  return view;
}

std::string PrintableName(const std::string& name) {
  std::string out;
  for (const char c : name) {
    // Where char is signed, 0xE9 would be negative and print as FFFFFFE9; the cast makes it \xE9.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out;
}

std::string HexBytes(const std::array<uint8_t, 4>& bytes) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X %02X %02X %02X", bytes[0], bytes[1], bytes[2], bytes[3]);
  return text;
}

std::optional<GroupTexts> ReadProgramTexts(const std::string& path, const TrailerView& view,
                                           std::string* problem) {
  // Cleared first, because an empty problem is how the caller tells "no texts" from a damaged
  // block.
  problem->clear();
  const uint32_t offset = U32(view.reserved.data());
  if (offset == 0) return std::nullopt;
  const int64_t trailer_at = view.file_bytes - kTrailerBytes;
  const auto damaged = [&](const std::string& what) {
    *problem = what;
    return std::nullopt;
  };
  // Widened to 64 bits so that an offset near 4 GiB cannot wrap round and pass. A header ending
  // exactly at the trailer is accepted here.
  if (static_cast<int64_t>(offset) + kTextsHeaderBytes > trailer_at)
    return damaged("the trailer points at a texts block at " + std::to_string(offset) +
                   ", which does not lie before the trailer");
  std::string why;
  const int fd = OpenRegularFile(path, &why);
  if (fd < 0) return damaged(path + ": cannot be read: " + why);
  uint8_t header[kTextsHeaderBytes];
  std::vector<uint8_t> block;
  uint32_t payload_bytes = 0;
  std::string header_problem;
  if (ReadAt(fd, offset, header, sizeof header, &why) != kTextsHeaderBytes) {
    header_problem = "the texts block cannot be read";
  } else if (header_problem = TextsPayloadBytes(header, &payload_bytes); header_problem.empty()) {
    // Checked before the resize, so a false payload size cannot demand more memory than the file
    // has bytes before its trailer.
    if (static_cast<int64_t>(offset) + kTextsHeaderBytes + payload_bytes > trailer_at) {
      header_problem = "the texts block at " + std::to_string(offset) + " runs into the trailer";
    } else {
      block.assign(header, header + kTextsHeaderBytes);
      block.resize(kTextsHeaderBytes + static_cast<size_t>(payload_bytes));
      if (ReadAt(fd, offset + kTextsHeaderBytes, block.data() + kTextsHeaderBytes, payload_bytes, &why) !=
          static_cast<int64_t>(payload_bytes))
        header_problem = "the texts block cannot be read";
    }
  }
  ::close(fd);
  // Failures since the open are gathered in header_problem, so every path reaches the one close
  // above before returning.
  if (!header_problem.empty()) return damaged(header_problem);
  GroupTexts texts;
  if (std::string what = DecodeTextsBlock(block, &texts); !what.empty()) return damaged(what);
  return texts;
}
