// Building and reading program files on the host: the checks the intro itself never makes, the packed
// file written through a temporary file, the trailer as the intro reads it, and the release fold.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "integrity/checksum.h"
#include "resources/trailer.h"

// Picture input paths by slot number (farewell, altered, integrity, logo).
struct PackInputs {
  std::string executable;
  std::array<std::string, kImageSlots> pictures;
  std::string output;
  std::string release_dir = ".";
  std::vector<std::string> release_names;
};

// Every problem with a picture for this slot, one line each, naming the file ("" when fine).
std::vector<std::string> CheckPicture(const std::string& path, ImageSlot slot,
                                      const std::vector<uint8_t>& bytes);
// Problems with a list of release names (count, lengths, characters, files readable in release_dir).
std::vector<std::string> CheckReleaseNames(const std::string& release_dir,
                                           const std::vector<std::string>& names);

// Folds the named files, read from release_dir, from kChecksumStart. Nothing when a file cannot be read.
std::optional<ChecksumBytes> FoldReleaseFiles(const std::string& release_dir,
                                              const std::vector<std::string>& names);

// Checks every input and writes the program file; on any problem returns the lines and leaves no output.
std::vector<std::string> PackProgramFile(const PackInputs& inputs);

// The trailer of a program file as the intro reads it.
struct TrailerView {
  int64_t file_bytes = 0;
  std::array<uint32_t, kImageSlots> offsets{};
  std::array<uint8_t, kReleaseListBytes> plain_list{};
  ReleaseNames names;
  std::array<uint8_t, 4> reserved{};
  ChecksumBytes expected{};
};
// Nothing when the file cannot be read or is shorter than the trailer; *error says why.
std::optional<TrailerView> ReadTrailerView(const std::string& path, std::string* error);

// Whole-file helpers; false/nothing on failure.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path);
// Simple valid pictures for every slot (a stand-in until real art exists), written as
// farewell.bmp, altered.bmp, integrity.bmp, logo.bmp into dir.
bool WriteTestPictures(const std::string& dir);
// The name of each slot's picture file as the art generator writes it.
extern const std::array<const char*, kImageSlots> kSlotPictureFiles;
