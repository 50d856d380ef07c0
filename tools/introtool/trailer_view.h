// SPDX-License-Identifier: GPL-3.0-or-later
// The trailer of a program file read back as the intro reads it (by position, from the end), and the
// ways its fields are shown.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "content/group_texts.h"
#include "integrity/checksum.h"
#include "resources/trailer.h"

struct TrailerView {
  int64_t file_bytes = 0;
  std::array<uint32_t, kImageSlots> offsets{};
  std::array<uint8_t, kReleaseListBytes> plain_list{};
  ReleaseNames names;
  std::array<uint8_t, 4> reserved{};
  ChecksumBytes expected{};
};
// Reads the 116 bytes at the end of a regular file. Nothing when the file cannot be opened, is not a
// regular file or is shorter than the trailer; *error is then one line naming the file and the reason.
std::optional<TrailerView> ReadTrailerView(const std::string& path, std::string* error);

// The texts a program file carries, read as the intro reads them: nothing with *problem empty when the
// trailer's reserved bytes are 0, the texts, or nothing with *problem saying what is wrong with the block.
std::optional<GroupTexts> ReadProgramTexts(const std::string& path, const TrailerView& view,
                                           std::string* problem);

// A name from a stranger's trailer, safe to print: bytes outside printable ASCII as \xNN.
std::string PrintableName(const std::string& name);
// "12 34 AB CD"
std::string HexBytes(const std::array<uint8_t, 4>& bytes);
