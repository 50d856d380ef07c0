// The host side of program files: picture and name checks, packing through a temporary file, reading
// the trailer back and folding release files in large blocks.
#include "introtool/packer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr size_t kBlockBytes = 1 << 20;
constexpr const char* kSlotNames[kImageSlots] = {"farewell", "altered", "integrity", "logo"};

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

std::string Describe(const std::string& path, const std::string& what) { return path + ": " + what; }

// A regular file that can be opened for reading.
bool Readable(const std::string& path, std::string* why) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *why = "not a regular file";
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  ::close(fd);
  return true;
}

bool WriteAll(int fd, const uint8_t* data, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace

const std::array<const char*, kImageSlots> kSlotPictureFiles = {"farewell.bmp", "altered.bmp",
                                                                "integrity.bmp", "logo.bmp"};

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t block[65536];
  size_t n = 0;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return bytes;
}

std::vector<std::string> CheckPicture(const std::string& path, ImageSlot slot,
                                      const std::vector<uint8_t>& bytes) {
  const int s = static_cast<int>(slot);
  const SlotGeometry& g = kSlotGeometry[s];
  const std::string role = std::string("the ") + kSlotNames[s] + " picture";
  std::vector<std::string> problems;
  auto problem = [&](const std::string& what) { problems.push_back(Describe(path, what)); };
  if (bytes.size() != static_cast<size_t>(g.picture_bytes)) {
    problem("is " + std::to_string(bytes.size()) + " bytes; " + role + " (" + std::to_string(g.width) + "x" +
            std::to_string(g.height) + ", 8 bits) is " + std::to_string(g.picture_bytes) + " bytes");
    if (bytes.size() < static_cast<size_t>(kPictureHeaderBytes)) return problems;
  }
  if (bytes[0] != 'B' || bytes[1] != 'M') problem("no BMP signature \"BM\"");
  if (bytes.size() == static_cast<size_t>(g.picture_bytes) && U32(bytes, 2) != bytes.size())
    problem("header's file size " + std::to_string(U32(bytes, 2)) + " differs from the file's");
  if (U32(bytes, 10) != static_cast<uint32_t>(kPictureHeaderBytes)) {
    problem("pixel data starts at " + std::to_string(U32(bytes, 10)) + ", not 1078");
  }
  if (U32(bytes, 14) != 40)
    problem("information header is " + std::to_string(U32(bytes, 14)) + " bytes, not 40");
  const auto width = static_cast<int32_t>(U32(bytes, 18));
  const auto height = static_cast<int32_t>(U32(bytes, 22));
  if (width != g.width || height != g.height) {
    problem("is " + std::to_string(width) + "x" + std::to_string(height) + "; " + role + " is " +
            std::to_string(g.width) + "x" + std::to_string(g.height) + " with rows stored bottom-up");
  }
  if (U16(bytes, 26) != 1) problem("planes " + std::to_string(U16(bytes, 26)) + ", not 1");
  if (U16(bytes, 28) != 8) problem("has " + std::to_string(U16(bytes, 28)) + " bits per pixel, not 8");
  if (U32(bytes, 30) != 0)
    problem("is compressed (method " + std::to_string(U32(bytes, 30)) + "); it must be uncompressed");
  if (bytes[kPalettePictureOffset] != 0) {
    problem("byte 53 (high byte of the important-colours count) is " + std::to_string(bytes[53]) +
            ", not 0: it becomes colour 0's red");
  }
  int bad_reserved = 0;
  int first_bad_reserved = -1;
  for (int i = 0; i < 256; ++i) {
    if (bytes[54 + 4 * i + 3] != 0) {
      if (first_bad_reserved < 0) first_bad_reserved = i;
      ++bad_reserved;
    }
  }
  if (bad_reserved > 0) {
    problem(std::to_string(bad_reserved) +
            " colour-table entries have a non-zero reserved byte (first: entry " +
            std::to_string(first_bad_reserved) + "); it becomes the next entry's red");
  }
  if (bytes.size() != static_cast<size_t>(g.picture_bytes) || width != g.width || height != g.height)
    return problems;
  int bad_padding_row = -1;
  int high_index_pixels = 0;
  int first_high_x = -1;
  int first_high_row = -1;
  for (int r = 0; r < g.height; ++r) {
    const uint8_t* row = bytes.data() + kPictureHeaderBytes + static_cast<size_t>(r) * g.stored_row_bytes;
    for (int x = g.width; x < g.stored_row_bytes; ++x) {
      if (row[x] != 0 && bad_padding_row < 0) bad_padding_row = r;
    }
    if (slot == ImageSlot::kFarewell) {
      for (int x = 0; x < g.width; ++x) {
        if (row[x] > 253) {
          if (first_high_x < 0) {
            first_high_x = x;
            first_high_row = r;
          }
          ++high_index_pixels;
        }
      }
    }
  }
  if (bad_padding_row >= 0) {
    problem("row padding is not zero (first in stored row " + std::to_string(bad_padding_row) +
            "); it shows at the picture's right edge");
  }
  if (high_index_pixels > 0) {
    problem(std::to_string(high_index_pixels) +
            " pixels use colours 254-255, which the farewell screen keeps for "
            "its text (first at x " +
            std::to_string(first_high_x) + ", y " + std::to_string(g.height - 1 - first_high_row) + ")");
  }
  return problems;
}

std::vector<std::string> CheckReleaseNames(const std::string& release_dir,
                                           const std::vector<std::string>& names) {
  std::vector<std::string> problems;
  if (names.size() > static_cast<size_t>(kReleaseNameRecords)) {
    problems.push_back("release list: " + std::to_string(names.size()) + " names given, at most " +
                       std::to_string(kReleaseNameRecords) + " fit the trailer");
  }
  for (const std::string& name : names) {
    if (name.empty() || name.size() > static_cast<size_t>(kReleaseNameMaxChars)) {
      problems.push_back("\"" + name + "\": a release name has 1 to 12 characters, this one " +
                         std::to_string(name.size()));
      continue;
    }
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." ||
        name == "..") {
      problems.push_back(name + ": a release name is a bare file name, without a folder");
      continue;
    }
    bool printable = true;
    for (const char c : name)
      printable = printable && static_cast<unsigned char>(c) > 32 && static_cast<unsigned char>(c) < 127;
    if (!printable) {
      problems.push_back("\"" + name + "\": a release name holds printable characters without spaces");
      continue;
    }
    std::string why;
    const std::string path = (std::filesystem::path(release_dir) / name).string();
    if (!Readable(path, &why)) problems.push_back(path + ": release file cannot be read (" + why + ")");
  }
  return problems;
}

std::optional<ChecksumBytes> FoldReleaseFiles(const std::string& release_dir,
                                              const std::vector<std::string>& names) {
  ChecksumFold fold(kChecksumStart);
  std::vector<uint8_t> block(kBlockBytes);
  for (const std::string& name : names) {
    const std::string path = (std::filesystem::path(release_dir) / name).string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    for (;;) {
      const ssize_t n = ::read(fd, block.data(), block.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ::close(fd);
        return std::nullopt;
      }
      if (n == 0) break;
      fold.Update(block.data(), static_cast<size_t>(n));
    }
    fold.EndFile();
    ::close(fd);
  }
  return fold.Value();
}

std::vector<std::string> PackProgramFile(const PackInputs& in) {
  std::vector<std::string> problems;
  std::string why;
  std::optional<std::vector<uint8_t>> executable;
  if (!Readable(in.executable, &why)) {
    problems.push_back(in.executable + ": executable cannot be read (" + why + ")");
  } else if (executable = ReadWholeFile(in.executable); !executable || executable->empty()) {
    problems.push_back(in.executable + ": executable is empty or unreadable");
  }
  std::array<std::vector<uint8_t>, kImageSlots> pictures;
  for (int s = 0; s < kImageSlots; ++s) {
    const std::string& path = in.pictures[s];
    if (!Readable(path, &why)) {
      problems.push_back(path + ": " + kSlotNames[s] + " picture cannot be read (" + why + ")");
      continue;
    }
    auto bytes = ReadWholeFile(path);
    if (!bytes) {
      problems.push_back(path + ": " + kSlotNames[s] + " picture cannot be read");
      continue;
    }
    for (auto& line : CheckPicture(path, static_cast<ImageSlot>(s), *bytes))
      problems.push_back(std::move(line));
    pictures[s] = std::move(*bytes);
  }
  for (auto& line : CheckReleaseNames(in.release_dir, in.release_names)) problems.push_back(std::move(line));
  if (in.output.empty()) problems.push_back("no output file given");
  std::vector<std::string> inputs = {in.executable};
  inputs.insert(inputs.end(), in.pictures.begin(), in.pictures.end());
  for (const auto& name : in.release_names)
    inputs.push_back((std::filesystem::path(in.release_dir) / name).string());
  for (const auto& input : inputs) {
    if (!in.output.empty() && SameFile(in.output, input)) {
      problems.push_back(in.output + ": the output would overwrite an input");
    }
  }
  if (!problems.empty()) return problems;

  uint64_t total = executable->size();
  for (const auto& p : pictures) total += p.size();
  if (total + kTrailerBytes > 0xFFFFFFFFull) {
    return {in.executable + ": executable too large, the pictures' offsets would not fit 32 bits"};
  }
  const auto checksum = FoldReleaseFiles(in.release_dir, in.release_names);
  if (!checksum) return {"release files: a file could not be read while folding"};

  std::vector<uint8_t> file = std::move(*executable);
  uint8_t trailer[kTrailerBytes] = {};
  for (int s = 0; s < kImageSlots; ++s) {
    PutU32(trailer + 4 * s, static_cast<uint32_t>(file.size()));
    file.insert(file.end(), pictures[s].begin(), pictures[s].end());
  }
  const auto stored = ScrambleReleaseList(BuildReleaseList(in.release_names));
  std::memcpy(trailer + kTrailerListOffset, stored.data(), stored.size());
  std::memcpy(trailer + kTrailerChecksumOffset, checksum->data(), checksum->size());
  file.insert(file.end(), trailer, trailer + kTrailerBytes);

  std::string temp = in.output + ".packXXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0)
    return {in.output + ": cannot create a temporary file beside it (" + std::strerror(errno) + ")"};
  const bool written = WriteAll(fd, file.data(), file.size()) && ::fchmod(fd, 0755) == 0 && ::fsync(fd) == 0;
  const int saved = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || std::rename(temp.c_str(), in.output.c_str()) != 0) {
    const std::string reason = std::strerror(written && closed ? errno : saved);
    ::unlink(temp.c_str());
    return {in.output + ": cannot be written (" + reason + ")"};
  }
  return {};
}

std::optional<TrailerView> ReadTrailerView(const std::string& path, std::string* error) {
  const auto bytes = ReadWholeFile(path);
  if (!bytes) {
    *error = path + ": cannot be read";
    return std::nullopt;
  }
  if (bytes->size() < static_cast<size_t>(kTrailerBytes)) {
    *error = path + ": " + std::to_string(bytes->size()) + " bytes, shorter than the 116-byte trailer";
    return std::nullopt;
  }
  TrailerView view;
  view.file_bytes = static_cast<int64_t>(bytes->size());
  const size_t t = bytes->size() - kTrailerBytes;
  for (int s = 0; s < kImageSlots; ++s) view.offsets[s] = U32(*bytes, t + 4 * s);
  std::array<uint8_t, kReleaseListBytes> stored{};
  std::memcpy(stored.data(), bytes->data() + t + kTrailerListOffset, stored.size());
  view.plain_list = ScrambleReleaseList(stored);
  view.names = ParseReleaseList(view.plain_list);
  std::memcpy(view.reserved.data(), bytes->data() + t + kTrailerReservedOffset, 4);
  std::memcpy(view.expected.data(), bytes->data() + t + kTrailerChecksumOffset, 4);
  return view;
}

bool WriteTestPictures(const std::string& dir) {
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  for (int s = 0; s < kImageSlots; ++s) {
    const SlotGeometry& g = kSlotGeometry[s];
    std::vector<uint8_t> b(static_cast<size_t>(g.picture_bytes), 0);
    b[0] = 'B';
    b[1] = 'M';
    PutU32(&b[2], static_cast<uint32_t>(g.picture_bytes));
    PutU32(&b[10], kPictureHeaderBytes);
    PutU32(&b[14], 40);
    PutU32(&b[18], static_cast<uint32_t>(g.width));
    PutU32(&b[22], static_cast<uint32_t>(g.height));
    b[26] = 1;
    b[28] = 8;
    PutU32(&b[34], static_cast<uint32_t>(g.stored_row_bytes * g.height));
    PutU32(&b[46], 256);
    PutU32(&b[50], s == 0 ? 254 : 256);
    for (int i = 0; i < 256; ++i) {  // a dark-to-bright ramp: blue, green, red, reserved 0
      b[54 + 4 * i] = static_cast<uint8_t>(i);
      b[54 + 4 * i + 1] = static_cast<uint8_t>(i / 2);
      b[54 + 4 * i + 2] = static_cast<uint8_t>(255 - i);
    }
    for (int r = 0; r < g.height; ++r) {
      for (int x = 0; x < g.width; ++x) {
        b[kPictureHeaderBytes + static_cast<size_t>(r) * g.stored_row_bytes + x] =
            static_cast<uint8_t>(((x + r) / 8 * 16) % 200 + 1);
      }
    }
    const std::string path = (std::filesystem::path(dir) / kSlotPictureFiles[s]).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    if (std::fclose(f) != 0 || !ok) return false;
  }
  return true;
}
