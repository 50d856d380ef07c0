// SPDX-License-Identifier: GPL-3.0-or-later
// The packed program file assembled and written: the executable, the texts block (when the group gives
// its texts), the four pictures and the trailer, written whole or not at all, and only as a regular file.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "content/group_texts.h"
#include "integrity/checksum.h"
#include "introtool/pack_checks.h"
#include "resources/trailer.h"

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

// Checks every input and writes the program file; on any problem returns the lines and leaves no output.
// *picture_lines (when given) gets one line per picture: how it was taken or fitted.
std::vector<std::string> PackProgramFile(const PackInputs& inputs,
                                         std::vector<std::string>* picture_lines = nullptr);

// What pack puts together, however its inputs were read (from files, or from bytes the browser read):
// the executable and each picture read and checked, the texts, and the release names with the problems
// found with them.
struct PackParts {
  ExecutableInput executable;
  std::array<SlotPictureInput, kImageSlots> pictures;
  std::optional<GroupTexts> texts;
  std::vector<std::string> release_names;
  std::vector<std::string> release_problems;
};
// The problems of the parts in pack's order (the executable's, each picture's, the texts', the
// release names'); *texts_block gets the texts encoded, *picture_lines (when given) each fine
// picture's line.
std::vector<std::string> CheckPackParts(PackParts& parts, std::vector<uint8_t>* texts_block,
                                        std::vector<std::string>* picture_lines);
// The program file of checked parts (their executable and pictures are moved into it): the executable,
// the texts block when there is one, the four pictures and the trailer with the release list and this
// checksum of the release files.
std::vector<uint8_t> AssemblePackedFile(PackParts& parts, const std::vector<uint8_t>& texts_block,
                                        const ChecksumBytes& checksum);
