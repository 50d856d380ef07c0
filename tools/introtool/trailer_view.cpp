// The trailer read back from the end of a regular file, and its names and bytes made printable.
#include "introtool/trailer_view.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "introtool/little_endian.h"
#include "introtool/regular_file.h"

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
