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

// Builds one file from an executable, an optional texts block, the slot pictures and a closing
// trailer that says where each part starts. Checks run first and add their lines to a shared
// problem list, so one run reports as many faults as it can find. The release files are folded and
// the bytes assembled only once that list is empty, and the output is touched last. Lines already
// added to picture_lines stay there even when the call fails later.
std::vector<std::string> PackProgramFile(const PackInputs& in, std::vector<std::string>* picture_lines) {
  std::vector<std::string> problems;
  ExecutableInput executable = ReadExecutable(in.executable);
  problems = std::move(executable.problems);
  std::array<std::vector<uint8_t>, kImageSlots> pictures;
  for (int s = 0; s < kImageSlots; ++s) {
    auto picture = ReadSlotPicture(in.pictures[s], static_cast<ImageSlot>(s), in.dither);
    if (!picture.problems.empty()) {
      problems.insert(problems.end(), picture.problems.begin(), picture.problems.end());
      continue;
    }
    pictures[s] = std::move(picture.bmp);
    if (picture_lines != nullptr) picture_lines->push_back(picture.summary);
  }
  std::vector<uint8_t> texts_block;
  if (in.texts) {
    try {
      // The encoder reports texts it cannot store by throwing, which becomes one more problem line
      // here.
      texts_block = EncodeTextsBlock(*in.texts);
    } catch (const std::invalid_argument& error) {
      problems.push_back(std::string("texts: ") + error.what());
    }
  }
  for (auto& line : CheckReleaseNames(in.release_dir, in.release_names)) problems.push_back(std::move(line));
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
    // SameFile looks at the files themselves, so another spelling of an input's path is caught
    // too.
    if (!in.output.empty() && SameFile(in.output, input)) {
      problems.push_back(in.output + ": the output would overwrite an input");
    }
  }
  if (!problems.empty()) return problems;

  std::string error;
  // The names were checked above, but the files are opened again here, so this can still fail.
  const auto checksum = FoldReleaseFiles(in.release_dir, in.release_names, &error);
  if (!checksum) return {error};

  std::vector<uint8_t> file = std::move(executable.bytes);
  uint8_t trailer[kTrailerBytes] = {};
  if (!texts_block.empty()) {
    // The offset is taken before the block is appended. An executable has at least 1 byte, so a
    // stored 0 can only mean that there are no texts.
    PutU32(trailer + kTrailerReservedOffset, static_cast<uint32_t>(file.size()));
    file.insert(file.end(), texts_block.begin(), texts_block.end());
  }
  for (int s = 0; s < kImageSlots; ++s) {
    PutU32(trailer + 4 * s, static_cast<uint32_t>(file.size()));
    file.insert(file.end(), pictures[s].begin(), pictures[s].end());
  }
  const auto stored = ScrambleReleaseList(BuildReleaseList(in.release_names));
  std::memcpy(trailer + kTrailerListOffset, stored.data(), stored.size());
  std::memcpy(trailer + kTrailerChecksumOffset, checksum->data(), checksum->size());
  file.insert(file.end(), trailer, trailer + kTrailerBytes);

  if (const std::string why = WriteWholeFile(in.output, file, 0755); !why.empty())
    return {in.output + ": cannot be written: " + why};
  return {};
}
