// SPDX-License-Identifier: GPL-3.0-or-later
// The inputs of `pack` and `convert` checked before anything is written: the executable's header and
// size, each picture's BMP header, palette and rows against its slot, and the release names. Every
// file is opened as a regular file only.
#include "introtool/pack_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

#include "common/slot_bmp.h"
#include "introtool/little_endian.h"
#include "introtool/picture_fit.h"
#include "introtool/regular_file.h"
#include "resources/picture.h"

namespace {

// Turns each input into either bytes ready to be packed or a list of problem lines, where an empty
// list means the input passed. The Read functions open a path, refuse what its size or first bytes
// already rule out, load the rest and hand it to the matching Take function, which repeats those
// early checks and adds the deeper ones. A PNG is first made into the slot's BMP and then goes
// through CheckPicture like a BMP given directly. Release names are checked one at a time, with a
// callback deciding whether the named file can be read.
std::string Describe(const std::string& path, const std::string& what) { return path + ": " + what; }

// The executable header this project builds: an x86-64 (or arm64) ELF file, a PE file for Windows, or a
// WebAssembly module (version 1) for the browser.
std::string ExecutableProblem(const std::vector<uint8_t>& file) {
  const uint8_t* head = file.data();
  // The first 64 bytes are enough for the fixed header fields below; each branch tests n before it
  // reads, so a short or empty file falls through to the last message.
  const auto n = static_cast<int64_t>(std::min<size_t>(file.size(), 64));
  const auto size = static_cast<int64_t>(file.size());
  // The literal is split after \x7F because a hex escape would otherwise take the E of ELF as
  // another digit.
  const bool elf = n >= 20 && std::memcmp(head,
                                          "\x7F"
                                          "ELF",
                                          4) == 0;
  if (elf) {
    // The machine field is little-endian: bytes 3E 00 give 0x3E (x86-64) and B7 00 give 0xB7
    // (arm64). Bytes 4 and 5 must also say 64-bit and little-endian.
    const unsigned machine = static_cast<unsigned>(head[18] | head[19] << 8);
    if (head[4] != 2 || head[5] != 1 || (machine != 0x3E && machine != 0xB7)) {
      return "is an ELF file for another machine, not the intro this project builds (64-bit x86-64 or arm64)";
    }
    return {};
  }
  // The length is passed explicitly because the signature begins with a zero byte, where a string
  // comparison would stop at once.
  if (n >= 8 && std::memcmp(head, "\0asm\x01\0\0\0", 8) == 0) return {};
  if (n >= 64 && head[0] == 'M' && head[1] == 'Z') {
    const uint32_t pe_at = U32(head + 0x3C);
    // The offset comes from the file, so it is widened to 64 bits before 4 is added: 0xFFFFFFFE
    // plus 4 would wrap to 2 in 32 bits and pass the bound.
    if (static_cast<int64_t>(pe_at) + 4 <= size && std::memcmp(file.data() + pe_at, "PE\0\0", 4) == 0) {
      return {};
    }
    return "is an MS-DOS executable without a PE header, not the intro this project builds";
  }
  return "is not an executable this project builds (neither an ELF nor a PE file nor a WebAssembly module)";
}

// Whether a file already ends as a packed program file does: each slot's offset in its last 116 bytes
// points, before them, at a BMP header of that slot's size.
bool EndsInPackedPictures(const std::vector<uint8_t>& file) {
  // A file shorter than the trailer would make the subtraction below wrap around to a huge offset.
  if (file.size() < static_cast<size_t>(kTrailerBytes)) return false;
  const size_t trailer_at = file.size() - kTrailerBytes;
  for (int s = 0; s < kImageSlots; ++s) {
    const size_t at = U32(file.data() + trailer_at + 4 * s);
    const auto bytes = static_cast<uint32_t>(kSlotGeometry[s].picture_bytes);
    // The bound has to come first, since the reads after it rely on the whole picture lying before
    // the trailer. One slot that fails is enough to call the file unpacked.
    if (at + bytes > trailer_at || file[at] != 'B' || file[at + 1] != 'M' || U32(file, at + 2) != bytes)
      return false;
  }
  return true;
}

// "1 colour used", "97 colours used".
std::string ColoursUsed(int count) {
  return std::to_string(count) + (count == 1 ? " colour used" : " colours used");
}

// What a picture that is not a PNG is, when it is no 8-bit BMP either (the first bytes of the file):
// "" for a BMP of 8 bits per pixel (or too short to say), else one sentence that says to convert it.
std::string PictureKindProblem(const uint8_t* head, int64_t count) {
  constexpr const char* kConvert = " (convert it to PNG)";
  if (count == 0) return std::string("is empty, not a PNG or an 8-bit BMP") + kConvert;
  if (count >= 2 && head[0] == 'B' && head[1] == 'M') {
    // The depth is in bytes 28 and 29, so a shorter head can't be judged here; the caller's size
    // comparison deals with such a file.
    if (count < 30) return {};
    const int bits = head[28] | head[29] << 8;
    if (bits == 8) return {};
    return "is a BMP of " + std::to_string(bits) + " bits per pixel, not an 8-bit BMP or a PNG" + kConvert;
  }
  // Matches a byte pattern at an offset, and only when enough bytes are there: WEBP at 8 needs 12.
  // The cast matters for JPEG's 0xFF, which a signed char would hold as -1 and never match 255.
  const auto starts = [&](std::string_view with, int64_t at = 0) {
    return count >= at + static_cast<int64_t>(with.size()) &&
           std::equal(with.begin(), with.end(), head + at,
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
  };
  std::string kind;
  if (starts("\xFF\xD8\xFF")) {
    kind = "a JPEG picture";
  } else if (starts("GIF8")) {
    kind = "a GIF picture";
  } else if (starts("RIFF") && starts("WEBP", 8)) {
    kind = "a WebP picture";
  }
  return (kind.empty() ? std::string("is not a PNG or an 8-bit BMP")
                       : "is " + kind + ", not a PNG or an 8-bit BMP") +
         kConvert;
}

}  // namespace

const std::array<const char*, kImageSlots> kSlotNames = {"farewell", "altered", "integrity", "logo"};

// Gathers as many problems as it can in one pass and returns early only where the later reads
// would have no bytes or no matching geometry to work on.
std::vector<std::string> CheckPicture(const std::string& path, ImageSlot slot,
                                      const std::vector<uint8_t>& bytes) {
  const int s = static_cast<int>(slot);
  const SlotGeometry& g = kSlotGeometry[s];
  const SlotPaletteRule& rule = kSlotPaletteRules[s];
  const std::string role = std::string("the ") + kSlotNames[s] + " picture";
  std::vector<std::string> problems;
  auto problem = [&](const std::string& what) { problems.push_back(Describe(path, what)); };
  if (bytes.size() != static_cast<size_t>(g.picture_bytes)) {
    problem("is " + std::to_string(bytes.size()) + " bytes; " + role + " (" + std::to_string(g.width) + "x" +
            std::to_string(g.height) + ", 8 bits) is " + std::to_string(g.picture_bytes) + " bytes");
    // A file of the wrong size but with a full header is still examined, so its header faults are
    // listed too. From here on every read up to the end of the colour table is in range.
    if (bytes.size() < static_cast<size_t>(kPictureHeaderBytes)) return problems;
  }
  if (bytes[0] != 'B' || bytes[1] != 'M') problem("no BMP signature \"BM\"");
  // Compared only when the real size is right; otherwise the size problem above has already been
  // reported.
  if (bytes.size() == static_cast<size_t>(g.picture_bytes) && U32(bytes, 2) != bytes.size())
    problem("header's file size " + std::to_string(U32(bytes, 2)) + " differs from the file's");
  if (U32(bytes, 10) != static_cast<uint32_t>(kPictureHeaderBytes)) {
    problem("pixel data starts at " + std::to_string(U32(bytes, 10)) + ", not 1078");
  }
  if (U32(bytes, 14) != 40)
    problem("information header is " + std::to_string(U32(bytes, 14)) + " bytes, not 40");
  // Both are read as signed because a BMP stored top-down has a negative height: 0xFFFFFF38
  // becomes -200 and is refused, as the rows must run bottom-up.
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
  // The loader takes entry i's red from the byte before its blue: entry i - 1's reserved byte, which
  // therefore carries entry i's red (entry 255's is never read and stays 0); entry 0 has byte 53's, 0.
  const auto table = [&](int entry, int component) {
    // Entries are four bytes each: blue, green, red, reserved. Entry 1's blue is at 58, so the
    // byte before it is 57, which is entry 0's reserved byte.
    return bytes[54 + 4 * static_cast<size_t>(entry) + component];
  };
  int bad_reserved = 0;
  int first_bad_reserved = -1;
  for (int i = 0; i < 256; ++i) {
    // If entry 4 has red 200, entry 3 must have 200 in its reserved byte. Entry 255 has no
    // successor, so 0 is expected there.
    const uint8_t expected = i < 255 ? table(i + 1, 2) : 0;
    if (table(i, 3) != expected) {
      if (first_bad_reserved < 0) first_bad_reserved = i;
      ++bad_reserved;
    }
  }
  if (bad_reserved > 0) {
    problem(std::to_string(bad_reserved) +
            " colour-table entries have a reserved byte other than the next entry's red (first: entry " +
            std::to_string(first_bad_reserved) +
            "); the screen takes each entry's red from the byte before it");
  }
  if (table(0, 2) != 0) {
    problem("colour-table entry 0 has red " + std::to_string(table(0, 2)) +
            ": the screen shows entry 0 without red (its red is byte 53, which is 0)");
  }
  // The pixel walk below indexes by the slot's geometry, so it needs a file of exactly that size
  // and those dimensions.
  if (bytes.size() != static_cast<size_t>(g.picture_bytes) || width != g.width || height != g.height)
    return problems;
  int bad_padding_row = -1;
  int high_index_pixels = 0;
  int first_high_x = -1;
  int first_high_row = -1;
  for (int r = 0; r < g.height; ++r) {
    const uint8_t* row = bytes.data() + kPictureHeaderBytes + static_cast<size_t>(r) * g.stored_row_bytes;
    for (int x = g.width; x < g.stored_row_bytes; ++x) {
      // Only the first faulty row is remembered, so the picture gets one line however many rows
      // are wrong.
      if (row[x] != 0 && bad_padding_row < 0) bad_padding_row = r;
    }
    // A pixel is one byte and can't exceed 255, so a slot that allows all indices skips the scan.
    if (rule.highest_pixel_index < 255) {
      for (int x = 0; x < g.width; ++x) {
        if (row[x] > rule.highest_pixel_index) {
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
    // Rows are stored bottom-up, so the row is turned into a y counted from the top: with a height
    // of 200, stored row 0 is y 199. "First" therefore means first in the file, which is the
    // lowest affected row on the screen.
    problem(std::to_string(high_index_pixels) + (high_index_pixels == 1 ? " pixel uses" : " pixels use") +
            " colours " + std::to_string(rule.highest_pixel_index + 1) + "-255, which the " + kSlotNames[s] +
            " screen keeps for its text (first at x " + std::to_string(first_high_x) + ", y " +
            std::to_string(g.height - 1 - first_high_row) + ")");
  }
  return problems;
}

// Each name yields at most one line, that of the first rule it breaks, and the callback runs only
// for names that passed the rules before it. Too long a list adds its own line but the names are
// still checked.
std::vector<std::string> CheckReleaseNames(
    const std::vector<std::string>& names,
    const std::function<std::string(const std::string& name)>& unreadable) {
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
    // The two dot names contain no separator, yet they would lead to a folder once joined to the
    // release folder.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." ||
        name == "..") {
      problems.push_back(name + ": a release name is a bare file name, without a folder");
      continue;
    }
    bool printable = true;
    // Accepts bytes 33 to 126. A space (32) fails, and so does each byte of a UTF-8 accented
    // letter, for example 0xC3, which is 195.
    for (const char c : name)
      printable = printable && static_cast<unsigned char>(c) > 32 && static_cast<unsigned char>(c) < 127;
    if (!printable) {
      problems.push_back("\"" + name + "\": a release name holds printable characters without spaces");
      continue;
    }
    if (std::string problem = unreadable(name); !problem.empty()) problems.push_back(std::move(problem));
  }
  return problems;
}

std::vector<std::string> CheckReleaseNames(const std::string& release_dir,
                                           const std::vector<std::string>& names) {
  // The folder is captured by reference, which holds because the callback is used only until this
  // call returns.
  return CheckReleaseNames(names, [&release_dir](const std::string& name) -> std::string {
    std::string why;
    const std::string path = (std::filesystem::path(release_dir) / name).string();
    // Opened only to learn whether it can be; nothing is read from it here.
    const int fd = OpenRegularFile(path, &why);
    if (fd < 0) return path + ": release file cannot be read: " + why;
    ::close(fd);
    return {};
  });
}

// Judges a picture from its first bytes and its total size, so it serves both a file not yet
// loaded and one already in memory. The kind comes before the size, so a JPEG is told to be
// converted instead of being measured against the BMP's size.
std::string SlotPictureHeadProblem(const std::string& path, ImageSlot slot, const uint8_t* head,
                                   int64_t head_bytes, int64_t size) {
  const SlotGeometry& g = kSlotGeometry[static_cast<int>(slot)];
  const std::string role = std::string(kSlotNames[static_cast<int>(slot)]) + " picture";
  const bool png = head_bytes >= 8 && IsPngSignature(head, 8);
  if (!png) {
    if (std::string kind = PictureKindProblem(head, head_bytes); !kind.empty()) return path + ": " + kind;
  }
  // A PNG's size says nothing about its dimensions, so it has only an upper limit, while a BMP
  // must match the slot to the byte.
  if (png && size > kMaxPngBytes)
    return path + ": is " + std::to_string(size) + " bytes, more than the 64 MiB a PNG picture may be";
  if (!png && size != g.picture_bytes) {
    return path + ": is " + std::to_string(size) + " bytes; the " + role + " (" + std::to_string(g.width) +
           "x" + std::to_string(g.height) + ", 8-bit BMP) is " + std::to_string(g.picture_bytes) + " bytes";
  }
  return {};
}

SlotPictureInput ReadSlotPicture(const std::string& path, ImageSlot slot, bool dither) {
  const std::string role = std::string(kSlotNames[static_cast<int>(slot)]) + " picture";
  SlotPictureInput out;
  std::string why;
  const int fd = OpenRegularFile(path, &why);
  if (fd < 0) {
    out.problems.push_back(path + ": " + role + " cannot be read: " + why);
    return out;
  }
  struct stat info {};
  ::fstat(fd, &info);
  // 32 bytes cover everything the head check looks at: the PNG signature, WEBP at 8 to 11 and the
  // BMP depth at 28 and 29.
  uint8_t signature[32] = {};
  const int64_t head = ReadAt(fd, 0, signature, sizeof signature, &why);
  // Refused by its kind, then by its size, before anything more is read.
  const std::string head_problem =
      head < 0 ? std::string() : SlotPictureHeadProblem(path, slot, signature, head, info.st_size);
  if (head < 0 || !head_problem.empty()) {
    ::close(fd);
    out.problems.push_back(head < 0 ? path + ": " + role + " cannot be read: " + why : head_problem);
    return out;
  }
  // The size has passed the head check by now, so this allocates at most the slot's BMP size or
  // the PNG limit.
  std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
  const int64_t n = ReadAt(fd, 0, bytes.data(), bytes.size(), &why);
  ::close(fd);
  // A negative count is a read error with its reason in why; a smaller count means the file ended
  // before the size taken from fstat.
  if (n != info.st_size) {
    out.problems.push_back(path + ": " + role + " cannot be read: " + (n < 0 ? why : "it shrank while read"));
    return out;
  }
  return TakeSlotPicture(path, slot, std::move(bytes), dither);
}

SlotPictureInput TakeSlotPicture(const std::string& path, ImageSlot slot, std::vector<uint8_t> bytes,
                                 bool dither) {
  const SlotGeometry& g = kSlotGeometry[static_cast<int>(slot)];
  SlotPictureInput out;
  // Remembered before the PNG's bytes are replaced by the fitted BMP, because the summary further
  // down still depends on which kind came in.
  const bool png = IsPngSignature(bytes.data(), bytes.size());
  if (std::string problem = SlotPictureHeadProblem(
          path, slot, bytes.data(), static_cast<int64_t>(bytes.size()), static_cast<int64_t>(bytes.size()));
      !problem.empty()) {
    out.problems.push_back(std::move(problem));
    return out;
  }
  if (png) {
    FittedPicture fitted = FitPngToSlot(path, bytes, slot, dither);
    if (!fitted.problems.empty()) {
      out.problems = std::move(fitted.problems);
      return out;
    }
    bytes = std::move(fitted.bmp);
    out.summary = fitted.summary;
  }
  // The fitted result of a PNG is held to the same rules as a BMP; on a problem the bmp field
  // stays empty.
  out.problems = CheckPicture(path, slot, bytes);
  if (!out.problems.empty()) return out;
  if (!png) {
    // Its own colours, exactly as the screen shows them: no fit, no error.
    bool used[256] = {};
    for (int r = 0; r < g.height; ++r) {
      const uint8_t* row = bytes.data() + kPictureHeaderBytes + static_cast<size_t>(r) * g.stored_row_bytes;
      // Stops at the picture's width so that padding bytes aren't counted as colour 0 in use.
      for (int x = 0; x < g.width; ++x) used[row[x]] = true;
    }
    out.summary = path + ": an 8-bit BMP, taken as it is, " +
                  ColoursUsed(static_cast<int>(std::count(std::begin(used), std::end(used), true)));
  }
  // The header's fields that the checks leave free (the image size, the resolution, the colours used,
  // the low bytes of the important-colours count) are the slot's own whatever the file claimed: the
  // loader reads from byte 53 on, but inspect and other readers of the program file read them.
  const std::vector<uint8_t> own =
      EncodeSlotBmp(slot, std::vector<uint8_t>(static_cast<size_t>(g.width) * g.height, 0), ColourTable{});
  // Replaces bytes 0 to 52 and leaves byte 53, the colour table and the pixels as they were. It
  // has to follow CheckPicture, or a wrong header would be overwritten before it was noticed. The
  // blank picture encoded above serves only for its header.
  std::copy(own.begin(), own.begin() + kPalettePictureOffset, bytes.begin());
  out.bmp = std::move(bytes);
  return out;
}

ExecutableInput ReadExecutable(const std::string& path) {
  ExecutableInput out;
  std::string why;
  const int fd = OpenRegularFile(path, &why);
  if (fd < 0) {
    out.problems.push_back(path + ": executable cannot be read: " + why);
    return out;
  }
  struct stat info {};
  ::fstat(fd, &info);
  // Checked before the buffer is allocated, so a huge file costs no memory.
  if (std::string problem = ExecutableSizeProblem(path, info.st_size); !problem.empty()) {
    out.problems.push_back(std::move(problem));
    ::close(fd);
    return out;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
  const int64_t n = ReadAt(fd, 0, bytes.data(), bytes.size(), &why);
  ::close(fd);
  if (n != info.st_size) {
    out.problems.push_back(path +
                           ": executable cannot be read: " + (n >= 0 || why.empty() ? "it shrank" : why));
    return out;
  }
  return TakeExecutable(path, std::move(bytes));
}

std::string ExecutableSizeProblem(const std::string& path, int64_t size) {
  if (size == 0) return path + ": executable is empty";
  // The limit itself is allowed: 67108864 bytes pass and 67108865 are refused.
  if (size > kMaxExecutableBytes) {
    return path + ": executable is " + std::to_string(size) +
           " bytes, more than the 64 MiB an intro executable can be";
  }
  return {};
}

// The tests run from cheap to specific and stop at the first failure, so there is at most one
// problem, and bytes is filled only when there is none.
ExecutableInput TakeExecutable(const std::string& path, std::vector<uint8_t> bytes) {
  ExecutableInput out;
  if (std::string problem = ExecutableSizeProblem(path, static_cast<int64_t>(bytes.size()));
      !problem.empty()) {
    out.problems.push_back(std::move(problem));
  } else if (const std::string problem = ExecutableProblem(bytes); !problem.empty()) {
    out.problems.push_back(path + ": " + problem);
  } else if (EndsInPackedPictures(bytes)) {
    out.problems.push_back(path +
                           ": is already a packed program file (it ends in four pictures and a trailer); "
                           "pack takes the bare intro");
  } else {
    out.bytes = std::move(bytes);
  }
  return out;
}
