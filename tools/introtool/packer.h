// Building and reading program files on the host: the checks the intro itself never makes, the packed
// file written through a temporary file, the trailer as the intro reads it (by position, from the end),
// and the release fold. Only regular files are opened.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "content/group_texts.h"
#include "integrity/checksum.h"
#include "resources/trailer.h"

// The largest executable `pack` takes: far above what this project builds, far below what could
// push the pictures' offsets past 32 bits.
inline constexpr int64_t kMaxExecutableBytes = 64 << 20;

// Picture input paths by slot number (farewell, altered, integrity, logo).
struct PackInputs {
  std::string executable;
  std::array<std::string, kImageSlots> pictures;
  std::string output;
  std::string release_dir = ".";
  std::vector<std::string> release_names;
  bool dither = false;  // when a picture has to be fitted to its slot's colours
  // A group's texts, stored as a block between the executable and the first picture; nothing: the
  // file carries none (the trailer's reserved bytes 0) and the intro shows its own.
  std::optional<GroupTexts> texts;
};

// Every problem with a picture for this slot, one line each, naming the file ("" when fine).
std::vector<std::string> CheckPicture(const std::string& path, ImageSlot slot,
                                      const std::vector<uint8_t>& bytes);
// Problems with a list of release names (count, lengths, characters, files readable in release_dir).
std::vector<std::string> CheckReleaseNames(const std::string& release_dir,
                                           const std::vector<std::string>& names);

// A slot's picture read and checked: the bytes to append, or the problems (one line each, naming the
// file). An 8-bit BMP is taken as it is; a PNG is made into one (picture_fit.h), fitted to the slot's
// colours when it has to be, dithered when `dither` is set. A file of the wrong size is refused before
// it is read.
struct SlotPictureInput {
  std::vector<uint8_t> bmp;
  std::vector<std::string> problems;
  std::string summary;  // one line: how the picture was taken or fitted
};
SlotPictureInput ReadSlotPicture(const std::string& path, ImageSlot slot, bool dither);

// Folds the named files, read from release_dir, from kChecksumStart. Nothing when a file cannot be read,
// with *error naming it and the reason.
std::optional<ChecksumBytes> FoldReleaseFiles(const std::string& release_dir,
                                              const std::vector<std::string>& names, std::string* error);

// Checks every input and writes the program file; on any problem returns the lines and leaves no output.
// *picture_lines (when given) gets one line per picture: how it was taken or fitted.
std::vector<std::string> PackProgramFile(const PackInputs& inputs,
                                         std::vector<std::string>* picture_lines = nullptr);

// The trailer of a program file as the intro reads it.
struct TrailerView {
  int64_t file_bytes = 0;
  std::array<uint32_t, kImageSlots> offsets{};
  std::array<uint8_t, kReleaseListBytes> plain_list{};
  ReleaseNames names;
  std::array<uint8_t, 4> reserved{};
  ChecksumBytes expected{};
};
// The texts a program file carries, read as the intro reads them: nothing with *problem empty when the
// trailer's reserved bytes are 0, the texts, or nothing with *problem saying what is wrong with the block.
std::optional<GroupTexts> ReadProgramTexts(const std::string& path, const TrailerView& view,
                                           std::string* problem);

// Reads the 116 bytes at the end of a regular file. Nothing when the file cannot be opened, is not a
// regular file or is shorter than the trailer; *error is then one line naming the file and the reason.
std::optional<TrailerView> ReadTrailerView(const std::string& path, std::string* error);

// Opens a regular file read-only without waiting (a FIFO, a device or a folder is refused): the
// descriptor, or -1 with *why the operating system's reason or "not a regular file".
int OpenRegularFile(const std::string& path, std::string* why);
// The size of a regular file that can be opened; nothing with *why otherwise.
std::optional<uint64_t> RegularFileSize(const std::string& path, std::string* why);
// Up to count bytes at position (fewer at the end of the file); -1 with *why on a read error.
int64_t ReadAt(int fd, int64_t position, void* destination, size_t count, std::string* why);

// A name from a stranger's trailer, safe to print: bytes outside printable ASCII as \xNN.
std::string PrintableName(const std::string& name);
// "12 34 AB CD"
std::string HexBytes(const std::array<uint8_t, 4>& bytes);
// "farewell", "altered", "integrity", "logo"
extern const std::array<const char*, kImageSlots> kSlotNames;
