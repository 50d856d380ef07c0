// SPDX-License-Identifier: GPL-3.0-or-later
// The texts block on arbitrary bytes: decoding never crashes, and what it accepts keeps to every limit
// and encodes back to the same bytes and is written as a texts file that reads back the same; the intro
// reading a program file with that block either shows the texts or stops with error 230, never with anything
// open.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "hosts/headless/headless_host.h"
#include "introtool/texts_file.h"
#include "platform/files.h"
#include "platform/process.h"
#include "resources/texts_block.h"
#include "support/memory_files.h"
#include "support/program_file.h"

namespace {

const char* const kProgramPath = "/memory/fuzz-texts.exe";
GroupTexts read_texts;
void ReadTexts() { read_texts = ReadGroupTexts(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> block(data, data + size);
  GroupTexts texts;
  const bool sound = DecodeTextsBlock(block, &texts).empty();
  if (sound) {
    FUZZ_CHECK(TextsLayoutProblem(texts).empty());
    const std::vector<uint8_t> again = EncodeTextsBlock(texts);
    FUZZ_CHECK(std::equal(again.begin(), again.end(), block.begin()));
    // What `introtool texts` writes of it, pack takes back unchanged.
    const TextsFileRead written = ParseTextsFile("texts.toml", WriteTextsFile(texts));
    FUZZ_CHECK(written.problems.empty());
    FUZZ_CHECK(written.texts == texts);
  }
  // The same bytes behind a 512-byte executable, then a trailer pointing at them (no pictures: the
  // texts are read on their own).
  std::vector<uint8_t> program = MakeExecutable(512);
  program.insert(program.end(), block.begin(), block.end());
  const auto trailer = MakeTrailer({}, MakePlainList({}), kChecksumStart, {0, 2, 0, 0});
  program.insert(program.end(), trailer.begin(), trailer.end());
  MountMemoryFile(kProgramPath, program);
  SetProgramPath(kProgramPath);
  HeadlessHost host(NoKeys());
  const int code = RunHeadless(host, ReadTexts);
  FUZZ_CHECK(OpenFileCount() == 0);
  // Bytes after a sound block are not its own: the intro reads only the length declared.
  if (sound) {
    FUZZ_CHECK(code == 0 && read_texts == texts);
  } else {
    FUZZ_CHECK(code == 0 || code == kErrorTextsDamaged);
  }
  UnmountMemoryFiles();
  return 0;
}
