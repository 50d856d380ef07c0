// SPDX-License-Identifier: GPL-3.0-or-later
// The checks `pack` and `convert` make of their inputs before anything is written, the checks the intro
// itself never makes: the bare executable, each slot's picture and the release names.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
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
// The same, with `unreadable` giving the problem line of a well-formed name whose file cannot be read
// ("" when it can), in the list's order.
std::vector<std::string> CheckReleaseNames(
    const std::vector<std::string>& names,
    const std::function<std::string(const std::string& name)>& unreadable);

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
// The same from the file's bytes (`path` only names it in the problems and the summary).
SlotPictureInput TakeSlotPicture(const std::string& path, ImageSlot slot, std::vector<uint8_t> bytes,
                                 bool dither);
// The problem line of a picture file of `size` bytes that is refused by its size alone ("" if none).
std::string SlotPictureSizeProblem(const std::string& path, ImageSlot slot, bool png, int64_t size);

// The bare intro executable read and checked: its bytes, or the problems (one line each, naming the
// file). It is a regular file of 1 byte to 64 MiB with a header this project builds, and no packed
// program file (whose pictures and trailer would be packed twice).
struct ExecutableInput {
  std::vector<uint8_t> bytes;
  std::vector<std::string> problems;
};
ExecutableInput ReadExecutable(const std::string& path);
// The same from the file's bytes (`path` only names it in the problems).
ExecutableInput TakeExecutable(const std::string& path, std::vector<uint8_t> bytes);
// The problem line of an executable of `size` bytes refused by its size alone ("" if none).
std::string ExecutableSizeProblem(const std::string& path, int64_t size);
