// SPDX-License-Identifier: GPL-3.0-or-later
// The program file put together from checked inputs and written whole (output_file.h).
#include "introtool/pack_writer.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "introtool/little_endian.h"
#include "introtool/output_file.h"
#include "introtool/pack_checks.h"
#include "introtool/regular_file.h"
#include "introtool/release_fold.h"
#include "resources/texts_block.h"

// Builds the program file in two stages: first all problems of the parts are collected, then the
// bytes are laid out and written only if there were none. PackProgramFile drives this by reading
// the inputs into a PackParts, passing it to CheckPackParts and later to AssemblePackedFile. Both
// move data out of the parts, so each can be called once, in that order.
std::vector<std::string> CheckPackParts(PackParts& parts, std::vector<uint8_t>* texts_block,
                                        std::vector<std::string>* picture_lines) {
  std::vector<std::string> problems = std::move(parts.executable.problems);
  for (SlotPictureInput& picture : parts.pictures) {
    if (!picture.problems.empty()) {
      problems.insert(problems.end(), picture.problems.begin(), picture.problems.end());
      continue;
    }
    // Summaries are given for good pictures even when another part fails, so the list may be
    // shorter than the number of slots.
    if (picture_lines != nullptr) picture_lines->push_back(picture.summary);
  }
  if (parts.texts) {
    // The encoder reports unusable texts by throwing; that becomes a problem line like the others,
    // so the remaining checks still run.
    try {
      *texts_block = EncodeTextsBlock(*parts.texts);
    } catch (const std::invalid_argument& error) {
      problems.push_back(std::string("texts: ") + error.what());
    }
  }
  for (auto& line : parts.release_problems) problems.push_back(std::move(line));
  return problems;
}

// The order is executable, optional texts block, pictures in slot order, trailer.
std::vector<uint8_t> AssemblePackedFile(PackParts& parts, const std::vector<uint8_t>& texts_block,
                                        const ChecksumBytes& checksum) {
  std::vector<uint8_t> file = std::move(parts.executable.bytes);
  uint8_t trailer[kTrailerBytes] = {};
  // Without texts the trailer's field keeps the zeros it was initialised with.
  if (!texts_block.empty()) {
    PutU32(trailer + kTrailerReservedOffset, static_cast<uint32_t>(file.size()));
    file.insert(file.end(), texts_block.begin(), texts_block.end());
  }
  for (int s = 0; s < kImageSlots; ++s) {
    // The offset is the file's length before the picture is appended: after 1000 bytes, a picture
    // of 5000 gets offset 1000 and the next one 6000.
    PutU32(trailer + 4 * s, static_cast<uint32_t>(file.size()));
    file.insert(file.end(), parts.pictures[s].bmp.begin(), parts.pictures[s].bmp.end());
  }
  const auto stored = ScrambleReleaseList(BuildReleaseList(parts.release_names));
  std::memcpy(trailer + kTrailerListOffset, stored.data(), stored.size());
  std::memcpy(trailer + kTrailerChecksumOffset, checksum.data(), checksum.size());
  // The trailer must come last, since EndsInPackedPictures looks for it by counting back from the
  // end.
  file.insert(file.end(), trailer, trailer + kTrailerBytes);
  return file;
}

std::vector<std::string> PackProgramFile(const PackInputs& in, std::vector<std::string>* picture_lines) {
  PackParts parts;
  parts.executable = ReadExecutable(in.executable);
  for (int s = 0; s < kImageSlots; ++s)
    parts.pictures[s] = ReadSlotPicture(in.pictures[s], static_cast<ImageSlot>(s), in.dither);
  parts.texts = in.texts;
  parts.release_names = in.release_names;
  parts.release_problems = CheckReleaseNames(in.release_dir, in.release_names);
  std::vector<uint8_t> texts_block;
  std::vector<std::string> problems = CheckPackParts(parts, &texts_block, picture_lines);
  if (in.output.empty()) {
    problems.push_back("no output file given");
  } else if (const std::string why = OutputProblem(in.output); !why.empty()) {
    problems.push_back(in.output + ": cannot be written: " + why);
  }
  std::vector<std::string> inputs = {in.executable};
  inputs.insert(inputs.end(), in.pictures.begin(), in.pictures.end());
  for (const auto& name : in.release_names)
    inputs.push_back((std::filesystem::path(in.release_dir) / name).string());
  for (const auto& input : inputs) {
    // Settled before writing, because the finished file is renamed over whatever the output path
    // leads to.
    if (!in.output.empty() && SameFile(in.output, input)) {
      problems.push_back(in.output + ": the output would overwrite an input");
    }
  }
  if (!problems.empty()) return problems;

  std::string error;
  // The release files' contents are needed only now, once their names and the other parts have
  // passed; a failure here leaves the output untouched.
  const auto checksum = FoldReleaseFiles(in.release_dir, in.release_names, &error);
  if (!checksum) return {error};

  const std::vector<uint8_t> file = AssemblePackedFile(parts, texts_block, *checksum);
  // Mode 0755 makes the result executable.
  if (const std::string why = WriteWholeFile(in.output, file, 0755); !why.empty())
    return {in.output + ": cannot be written: " + why};
  return {};
}
