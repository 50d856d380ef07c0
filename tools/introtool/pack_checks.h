// SPDX-License-Identifier: GPL-3.0-or-later
// The checks `pack` and `convert` make of their inputs before anything is written, the checks the intro
// itself never makes: the bare executable, each slot's picture and the release names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "resources/trailer.h"

// The largest executable `pack` takes: far above what this project builds, far below what could
// push the pictures' offsets past 32 bits.
inline constexpr int64_t kMaxExecutableBytes = 64 << 20;

// "farewell", "altered", "integrity", "logo"
extern const std::array<const char*, kImageSlots> kSlotNames;

// Every problem with a picture for this slot, one line each, naming the file ("" when fine).
std::vector<std::string> CheckPicture(const std::string& path, ImageSlot slot,
                                      const std::vector<uint8_t>& bytes);
// Problems with a list of release names (count, lengths, characters, files readable in release_dir).
std::vector<std::string> CheckReleaseNames(const std::string& release_dir,
                                           const std::vector<std::string>& names);

// A slot's picture read and checked: the bytes to append, or the problems (one line each, naming the
// file). An 8-bit BMP is taken as it is, with the header fields the checks leave free written as the
// slot's own; a PNG is made into one (picture_fit.h), fitted to the slot's
// colours when it has to be, dithered when `dither` is set. A file of the wrong size is refused before
// it is read.
struct SlotPictureInput {
  std::vector<uint8_t> bmp;
  std::vector<std::string> problems;
  std::string summary;  // one line: how the picture was taken or fitted
};
SlotPictureInput ReadSlotPicture(const std::string& path, ImageSlot slot, bool dither);

// The bare intro executable read and checked: its bytes, or the problems (one line each, naming the
// file). It is a regular file of 1 byte to 64 MiB with a header this project builds, and no packed
// program file (whose pictures and trailer would be packed twice).
struct ExecutableInput {
  std::vector<uint8_t> bytes;
  std::vector<std::string> problems;
};
ExecutableInput ReadExecutable(const std::string& path);
