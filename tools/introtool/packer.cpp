// The host side of program files: picture and name checks, packing through a temporary file, reading
// the trailer back by position and folding release files in large blocks. Every file is opened as a
// regular file only (a FIFO or a device is refused before anything waits on it or reads it).
#include "introtool/packer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "introtool/picture_fit.h"
#include "resources/picture.h"
#include "resources/texts_block.h"

namespace {

// Joins an executable, optional texts and the slot pictures into one file that ends in a trailer
// of offsets, and reads that trailer and the texts back. Packing gathers the problems of all
// inputs first, then folds the release files, assembles everything in memory and renames a
// finished temporary file into place. Reading goes the other way: the trailer is taken from the
// end of the file, and its view is then needed to find the texts in the same file. Input files are
// opened through OpenRegularFile and read with ReadAt at explicit positions, so no read depends on
// an earlier one.
constexpr size_t kBlockBytes = 1 << 20;

// Little-endian whatever the host's byte order: 36 04 00 00 gives 0x36 + 0x04 * 256 = 1078. Each
// byte is widened before its shift, because a byte of 0x80 or more shifted by 24 would not fit a
// signed int.
uint32_t U32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U32(b.data() + at); }
// The caller must make sure that at + 1 lies inside the vector; nothing is checked here. The same
// holds for at + 3 in the 32-bit reader above.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
// The inverse of U32: 1078 is stored as 36 04 00 00.
void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

std::string Describe(const std::string& path, const std::string& what) { return path + ": " + what; }

// A write may take only part of the data, so the loop moves on by what was accepted and tries
// again after a signal. On false, errno still holds the reason for the caller.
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

// Compares the files behind the paths, so links and different spellings of one path count as the
// same file. An output that does not exist yet gives an error or false, and both mean that nothing
// would be overwritten.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

// The executable header this project builds: an x86-64 (or arm64) ELF file, a PE file for Windows, or a
// WebAssembly module (version 1) for the browser.
std::string ExecutableProblem(int fd, int64_t size) {
  // Zero-filled, and n tells how much of it is real; each format below first asks for enough bytes
  // for the fields it looks at.
  uint8_t head[64] = {};
  std::string why;
  const int64_t n = ReadAt(fd, 0, head, sizeof head, &why);
  if (n < 0) return "cannot be read: " + why;
  // The literal is split because E is a hexadecimal digit: written in one piece, the escape would
  // run on into 7FE. Twenty bytes are needed because the machine number sits in bytes 18 and 19.
  const bool elf = n >= 20 && std::memcmp(head,
                                          "\x7F"
                                          "ELF",
                                          4) == 0;
  if (elf) {
    const unsigned machine = static_cast<unsigned>(head[18] | head[19] << 8);
    // Byte 4 is 2 for 64-bit, byte 5 is 1 for little-endian; 0x3E is x86-64 and 0xB7 is arm64.
    if (head[4] != 2 || head[5] != 1 || (machine != 0x3E && machine != 0xB7)) {
      return "is an ELF file for another machine, not the intro this project builds (64-bit x86-64 or arm64)";
    }
    return {};
  }
  // The length is given explicitly because the signature holds zero bytes, at which a string
  // comparison would stop.
  if (n >= 8 && std::memcmp(head, "\0asm\x01\0\0\0", 8) == 0) return {};
  if (n >= 64 && head[0] == 'M' && head[1] == 'Z') {
    // The four bytes at 0x3C, the last of the 64-byte MS-DOS header, say where the PE signature
    // starts. A value of 128 means that bytes 128 to 131 must read P, E, 0, 0.
    const uint32_t pe_at = U32(head + 0x3C);
    uint8_t signature[4] = {};
    // Widened to 64 bits before the addition, so an offset close to 4 GiB cannot wrap round and
    // pass as a small one.
    if (static_cast<int64_t>(pe_at) + 4 <= size && ReadAt(fd, pe_at, signature, 4, &why) == 4 &&
        std::memcmp(signature, "PE\0\0", 4) == 0) {
      return {};
    }
    return "is an MS-DOS executable without a PE header, not the intro this project builds";
  }
  return "is not an executable this project builds (neither an ELF nor a PE file nor a WebAssembly module)";
}

}  // namespace

// Indexed by slot number, so the order must stay that of ImageSlot.
const std::array<const char*, kImageSlots> kSlotNames = {"farewell", "altered", "integrity", "logo"};

// On success the caller owns the descriptor and must close it; *why is written only on failure.
int OpenRegularFile(const std::string& path, std::string* why) {
  // Non-blocking, so that opening a FIFO returns at once; a terminal never becomes the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  // The type is asked of the open descriptor and not of the path, so the answer is about the very
  // file that will be read, even if the path is replaced meanwhile.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *why = S_ISDIR(info.st_mode) ? "is a folder, not a regular file" : "not a regular file";
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Opens the file only to apply the same regular-file test as the other readers, and closes it
// again before returning.
std::optional<uint64_t> RegularFileSize(const std::string& path, std::string* why) {
  const int fd = OpenRegularFile(path, why);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  ::fstat(fd, &info);
  ::close(fd);
  return static_cast<uint64_t>(info.st_size);
}

// Repeats pread until count bytes have arrived or the file ends, so a result below count means the
// end of the file and not just a short read. The descriptor's own position is neither used nor
// moved.
int64_t ReadAt(int fd, int64_t position, void* destination, size_t count, std::string* why) {
  auto* out = static_cast<uint8_t*>(destination);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(position + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::strerror(errno);
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

// A newline comes out as the four characters \x0A. A backslash is printable and passes unchanged,
// so the result is meant for showing and cannot be turned back into the name with certainty.
std::string PrintableName(const std::string& name) {
  std::string out;
  for (const char c : name) {
    // char may be signed; without the cast a byte such as 0xE9 would be negative and be printed
    // with extra digits.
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

// Goes on after a fault so that one run lists them all, and returns early only where later checks
// would read outside the bytes or say nothing useful.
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
    // A file of the wrong size still has its header examined, provided that the whole header is
    // there; every fixed offset below relies on this return.
    if (bytes.size() < static_cast<size_t>(kPictureHeaderBytes)) return problems;
  }
  if (bytes[0] != 'B' || bytes[1] != 'M') problem("no BMP signature \"BM\"");
  // Compared only when the real size is right; otherwise the size has been reported already.
  if (bytes.size() == static_cast<size_t>(g.picture_bytes) && U32(bytes, 2) != bytes.size())
    problem("header's file size " + std::to_string(U32(bytes, 2)) + " differs from the file's");
  if (U32(bytes, 10) != static_cast<uint32_t>(kPictureHeaderBytes)) {
    problem("pixel data starts at " + std::to_string(U32(bytes, 10)) + ", not 1078");
  }
  if (U32(bytes, 14) != 40)
    problem("information header is " + std::to_string(U32(bytes, 14)) + " bytes, not 40");
  // Both fields are signed. A BMP stored top-down has a negative height, which differs from the
  // slot's and is refused here.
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
    return bytes[54 + 4 * static_cast<size_t>(entry) + component];
  };
  int bad_reserved = 0;
  int first_bad_reserved = -1;
  for (int i = 0; i < 256; ++i) {
    // If entry 5 has red 200, entry 4's reserved byte must be 200 as well. Entry 255 has no
    // successor, so its reserved byte must be 0.
    const uint8_t expected = i < 255 ? table(i + 1, 2) : 0;
    if (table(i, 3) != expected) {
      if (first_bad_reserved < 0) first_bad_reserved = i;
      ++bad_reserved;
    }
  }
  // One line for the whole table, with the count and the first entry, instead of up to 256 lines.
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
  // The walk over the pixels takes its row length and row count from the slot, so it stays inside
  // the bytes only when size and dimensions match.
  if (bytes.size() != static_cast<size_t>(g.picture_bytes) || width != g.width || height != g.height)
    return problems;
  int bad_padding_row = -1;
  int high_index_pixels = 0;
  int first_high_x = -1;
  int first_high_row = -1;
  for (int r = 0; r < g.height; ++r) {
    const uint8_t* row = bytes.data() + kPictureHeaderBytes + static_cast<size_t>(r) * g.stored_row_bytes;
    // Bytes from the picture's width to the end of the stored row are padding, not pixels.
    for (int x = g.width; x < g.stored_row_bytes; ++x) {
      if (row[x] != 0 && bad_padding_row < 0) bad_padding_row = r;
    }
    // A limit of 255 allows every value a byte can hold, so there is nothing to look for.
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
  // Rows are stored bottom-up, so the row is turned round for the message: in a picture 200 rows
  // high, stored row 0 is y 199. The pixel named is the first in stored order, so it is the lowest
  // one on screen and not the topmost.
  if (high_index_pixels > 0) {
    problem(std::to_string(high_index_pixels) + " pixels use colours " +
            std::to_string(rule.highest_pixel_index + 1) + "-255, which the " + kSlotNames[s] +
            " screen keeps for its text (first at x " + std::to_string(first_high_x) + ", y " +
            std::to_string(g.height - 1 - first_high_row) + ")");
  }
  return problems;
}

// Each name gets at most one line, for the first rule it breaks, and a name that breaks a rule is
// never opened. An empty list is accepted.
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
    // Both kinds of slash are refused on any host, so a name cannot lead out of release_dir or
    // into a folder below it.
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
    // Opened only to learn whether it can be; the contents are read later by FoldReleaseFiles.
    const int fd = OpenRegularFile(path, &why);
    if (fd < 0) {
      problems.push_back(path + ": release file cannot be read: " + why);
    } else {
      ::close(fd);
    }
  }
  return problems;
}

// Takes the files in the order of names and carries one fold through all of them. With no names
// the result is that of a fold that was started and never fed.
std::optional<ChecksumBytes> FoldReleaseFiles(const std::string& release_dir,
                                              const std::vector<std::string>& names, std::string* error) {
  ChecksumFold fold(kChecksumStart);
  std::vector<uint8_t> block(kBlockBytes);
  for (const std::string& name : names) {
    const std::string path = (std::filesystem::path(release_dir) / name).string();
    std::string why;
    const int fd = OpenRegularFile(path, &why);
    if (fd < 0) {
      *error = path + ": cannot be read: " + why;
      return std::nullopt;
    }
    // A file of 2.5 MiB is read as blocks of 1, 1 and 0.5 MiB, and a fourth read that returns 0
    // ends the loop. The size is never asked for beforehand.
    for (int64_t position = 0;;) {
      const int64_t n = ReadAt(fd, position, block.data(), block.size(), &why);
      if (n < 0) {
        ::close(fd);
        *error = path + ": cannot be read: " + why;
        return std::nullopt;
      }
      if (n == 0) break;
      fold.Update(block.data(), static_cast<size_t>(n));
      position += n;
    }
    // Called once for each file, including an empty one, for which Update is never called.
    fold.EndFile();
    ::close(fd);
  }
  return fold.Value();
}

// Works in two halves: up to the return of the problem list nothing has been written, and after it
// the checked bytes are only joined and saved. The lines in picture_lines are added during the
// first half, so they may be there although the call fails.
std::vector<std::string> PackProgramFile(const PackInputs& in, std::vector<std::string>* picture_lines) {
  std::vector<std::string> problems;
  std::string why;
  std::vector<uint8_t> executable;
  if (const int fd = OpenRegularFile(in.executable, &why); fd < 0) {
    problems.push_back(in.executable + ": executable cannot be read: " + why);
  } else {
    struct stat info {};
    ::fstat(fd, &info);
    // The size limits come before the resize below, so a huge file is refused without memory being
    // set aside for it.
    if (info.st_size == 0) {
      problems.push_back(in.executable + ": executable is empty");
    } else if (info.st_size > kMaxExecutableBytes) {
      problems.push_back(in.executable + ": executable is " + std::to_string(info.st_size) +
                         " bytes, more than the 64 MiB an intro executable can be");
    } else if (const std::string problem = ExecutableProblem(fd, info.st_size); !problem.empty()) {
      problems.push_back(in.executable + ": " + problem);
    } else {
      executable.resize(static_cast<size_t>(info.st_size));
      // ReadAt fills why only on a read error; a short count with why still empty means that the
      // file lost bytes after its size was taken.
      if (ReadAt(fd, 0, executable.data(), executable.size(), &why) != info.st_size) {
        problems.push_back(in.executable +
                           ": executable cannot be read: " + (why.empty() ? "it shrank" : why));
      }
    }
    ::close(fd);
  }
  std::array<std::vector<uint8_t>, kImageSlots> pictures;
  for (int s = 0; s < kImageSlots; ++s) {
    auto picture = ReadSlotPicture(in.pictures[s], static_cast<ImageSlot>(s), in.dither);
    if (!picture.problems.empty()) {
      problems.insert(problems.end(), picture.problems.begin(), picture.problems.end());
      // The slot stays empty, but its problem lines are already in the list, so the assembly below
      // is never reached with a picture missing.
      continue;
    }
    pictures[s] = std::move(picture.bmp);
    if (picture_lines != nullptr) picture_lines->push_back(picture.summary);
  }
  std::vector<uint8_t> texts_block;
  if (in.texts) {
    try {
      texts_block = EncodeTextsBlock(*in.texts);
    } catch (const std::invalid_argument& error) {
      problems.push_back(std::string("texts: ") + error.what());
    }
  }
  for (auto& line : CheckReleaseNames(in.release_dir, in.release_names)) problems.push_back(std::move(line));
  if (in.output.empty()) problems.push_back("no output file given");
  std::vector<std::string> inputs = {in.executable};
  inputs.insert(inputs.end(), in.pictures.begin(), in.pictures.end());
  for (const auto& name : in.release_names)
    inputs.push_back((std::filesystem::path(in.release_dir) / name).string());
  // The output is compared with every path that is read, release files included, because the final
  // rename would replace that file.
  for (const auto& input : inputs) {
    if (!in.output.empty() && SameFile(in.output, input)) {
      problems.push_back(in.output + ": the output would overwrite an input");
    }
  }
  if (!problems.empty()) return problems;

  std::string error;
  const auto checksum = FoldReleaseFiles(in.release_dir, in.release_names, &error);
  // CheckReleaseNames could open these files a moment ago, but they are opened anew for the fold
  // and may have changed or gone since.
  if (!checksum) return {error};

  std::vector<uint8_t> file = std::move(executable);
  uint8_t trailer[kTrailerBytes] = {};
  if (!texts_block.empty()) {
    // The block starts where the executable ends. As the executable has at least 1 byte, this
    // offset is never 0, the value by which ReadProgramTexts knows that there are no texts.
    PutU32(trailer + kTrailerReservedOffset, static_cast<uint32_t>(file.size()));
    file.insert(file.end(), texts_block.begin(), texts_block.end());
  }
  for (int s = 0; s < kImageSlots; ++s) {
    // The size before the append is the picture's offset. With an executable of 1000 bytes and a
    // texts block of 200, slot 0 starts at 1200; without texts it starts at 1000.
    PutU32(trailer + 4 * s, static_cast<uint32_t>(file.size()));
    file.insert(file.end(), pictures[s].begin(), pictures[s].end());
  }
  const auto stored = ScrambleReleaseList(BuildReleaseList(in.release_names));
  std::memcpy(trailer + kTrailerListOffset, stored.data(), stored.size());
  std::memcpy(trailer + kTrailerChecksumOffset, checksum->data(), checksum->size());
  // The trailer must be the very last thing appended, because it is found by counting back from
  // the end of the file.
  file.insert(file.end(), trailer, trailer + kTrailerBytes);

  // Made beside the output so that both are on one file system, where rename swaps the finished
  // file in as a single step. mkstemp replaces the six X's in place, so temp then holds the real
  // name.
  std::string temp = in.output + ".packXXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return {in.output + ": cannot create a temporary file beside it: " + std::strerror(errno)};
  // mkstemp creates the file for its owner alone, so the mode that makes it executable is set
  // here. The fsync comes before the rename, so that the output's name is not given to data that
  // has not reached the disk.
  const bool written = WriteAll(fd, file.data(), file.size()) && ::fchmod(fd, 0755) == 0 && ::fsync(fd) == 0;
  // Kept at once, because close may overwrite errno.
  const int saved = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || std::rename(temp.c_str(), in.output.c_str()) != 0) {
    const std::string reason = std::strerror(written && closed ? errno : saved);
    ::unlink(temp.c_str());
    return {in.output + ": cannot be written: " + reason};
  }
  return {};
}

// Tells the two formats apart by the first 8 bytes, not by the file's name. Whichever it is, the
// resulting BMP must pass CheckPicture before it is handed out; otherwise bmp stays empty.
SlotPictureInput ReadSlotPicture(const std::string& path, ImageSlot slot, bool dither) {
  const SlotGeometry& g = kSlotGeometry[static_cast<int>(slot)];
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
  uint8_t signature[8] = {};
  const int64_t head = ReadAt(fd, 0, signature, sizeof signature, &why);
  // A file shorter than 8 bytes cannot be a PNG and is then judged as a BMP, by its size.
  const bool png =
      head == static_cast<int64_t>(sizeof signature) && IsPngSignature(signature, sizeof signature);
  // Refused by its size before anything more is read.
  const int64_t wanted = png ? kMaxPngBytes : g.picture_bytes;
  // A PNG's size depends on its compression, so it only has an upper limit; a BMP for a slot has
  // exactly one possible size.
  if (head < 0 || (png ? info.st_size > wanted : info.st_size != wanted)) {
    ::close(fd);
    if (head < 0) {
      out.problems.push_back(path + ": " + role + " cannot be read: " + why);
    } else if (png) {
      out.problems.push_back(path + ": is " + std::to_string(info.st_size) +
                             " bytes, more than the 64 MiB a PNG picture may be");
    } else {
      out.problems.push_back(path + ": is " + std::to_string(info.st_size) + " bytes; the " + role + " (" +
                             std::to_string(g.width) + "x" + std::to_string(g.height) + ", 8-bit BMP) is " +
                             std::to_string(g.picture_bytes) + " bytes");
    }
    return out;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
  const int64_t n = ReadAt(fd, 0, bytes.data(), bytes.size(), &why);
  ::close(fd);
  // The buffer was sized from the earlier fstat, so a smaller count means the file became shorter
  // in between and the tail of the buffer is not file data.
  if (n != info.st_size) {
    out.problems.push_back(path + ": " + role + " cannot be read: " + (n < 0 ? why : "it shrank while read"));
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
  } else {
    out.summary = path + ": an 8-bit BMP, taken as it is";
  }
  // A picture made from a PNG goes through the same checks as a ready BMP, so both meet the
  // palette and padding rules.
  out.problems = CheckPicture(path, slot, bytes);
  if (out.problems.empty()) out.bmp = std::move(bytes);
  return out;
}

// The view keeps the file's size along with the fields, because ReadProgramTexts works out from it
// where the trailer begins.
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
  // Packing runs the plain list through this same function before storing it, so a second pass
  // gives the plain list back.
  view.plain_list = ScrambleReleaseList(stored);
  view.names = ParseReleaseList(view.plain_list);
  std::memcpy(view.reserved.data(), t + kTrailerReservedOffset, 4);
  std::memcpy(view.expected.data(), t + kTrailerChecksumOffset, 4);
  return view;
}

// The view must come from ReadTrailerView on this same path. Offset and length are both checked
// against the trailer's position before anything is read on their word.
std::optional<GroupTexts> ReadProgramTexts(const std::string& path, const TrailerView& view,
                                           std::string* problem) {
  // Cleared first, since an empty *problem is how the caller tells a file without texts from one
  // with a damaged block.
  problem->clear();
  const uint32_t offset = U32(view.reserved.data());
  if (offset == 0) return std::nullopt;
  const int64_t trailer_at = view.file_bytes - kTrailerBytes;
  const auto damaged = [&](const std::string& what) {
    *problem = what;
    return std::nullopt;
  };
  // Computed in 64 bits, so that an offset near the 32-bit limit does not wrap round. The header
  // may end exactly where the trailer begins, but not beyond.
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
    // Checked before the resize, so a false length in the header cannot ask for more memory than
    // the file itself has room for.
    if (static_cast<int64_t>(offset) + kTextsHeaderBytes + payload_bytes > trailer_at) {
      header_problem = "the texts block at " + std::to_string(offset) + " runs into the trailer";
    } else {
      // DecodeTextsBlock gets the block whole, so the header already read is put in front of the
      // payload.
      block.assign(header, header + kTextsHeaderBytes);
      block.resize(kTextsHeaderBytes + static_cast<size_t>(payload_bytes));
      if (ReadAt(fd, offset + kTextsHeaderBytes, block.data() + kTextsHeaderBytes, payload_bytes, &why) !=
          static_cast<int64_t>(payload_bytes))
        header_problem = "the texts block cannot be read";
    }
  }
  ::close(fd);
  if (!header_problem.empty()) return damaged(header_problem);
  GroupTexts texts;
  if (std::string what = DecodeTextsBlock(block, &texts); !what.empty()) return damaged(what);
  return texts;
}
