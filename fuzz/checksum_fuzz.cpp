// SPDX-License-Identifier: GPL-3.0-or-later
// The checksum fold on arbitrary release files and names. Fed in blocks of any size it must equal the
// plain fold with one 4-byte read per group (the carried-over fourth byte included); and VerifyRelease,
// over a program file whose list names these files (memory files, some left missing, over-long length
// bytes, names with odd characters), gives the verdict of that fold, false as soon as a listed file
// cannot be opened, and never ends the program.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "hosts/headless/headless_host.h"
#include "integrity/checksum.h"
#include "platform/files.h"
#include "platform/process.h"
#include "resources/trailer.h"
#include "support/memory_files.h"
#include "support/program_file.h"

namespace {

const char* const kProgramPath = "/memory/fuzz-program.exe";

bool verdict = false;
void RunVerify() { verdict = VerifyRelease(); }

struct ListedFile {
  std::string name;
  uint8_t length_byte = 0;
  bool mounted = true;
  std::vector<uint8_t> bytes;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceStandardOutput();
  // Names that are not mounted must not find anything on the host: run in an empty folder.
  static char folder[] = "/tmp/checksum-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) std::abort();
  std::atexit([] { rmdir(folder); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int records = in.Byte() % 8;
  std::vector<ListedFile> files;
  for (int k = 0; k < records; ++k) {
    ListedFile f;
    const uint8_t head = in.Byte();
    f.length_byte = static_cast<uint8_t>(head % 16);  // 13..15: a damaged record
    const auto name = in.Bytes(f.length_byte < 13 ? f.length_byte : 12);
    f.name.assign(name.begin(), name.end());
    // A missing file only where the host cannot have one (no folder part, no NUL cutting the name).
    f.mounted = (head & 0x80) == 0 || f.name.find_first_of(std::string("/\0", 2)) != std::string::npos;
    const size_t length = (in.Byte() | static_cast<size_t>(in.Byte()) << 8) % 4099;
    f.bytes = in.Bytes(length);
    files.push_back(std::move(f));
  }
  const uint8_t verdict_choice = in.Byte();
  std::array<uint8_t, 4> expected_bytes{};
  for (auto& b : expected_bytes) b = in.Byte();
  std::vector<uint8_t> chunks = in.Rest();
  if (chunks.empty()) chunks.push_back(0);

  std::map<std::string, std::vector<uint8_t>> mounted;
  for (const auto& f : files) {
    if (f.mounted) mounted[f.name] = f.bytes;
  }
  // Any run of files: folded in blocks of the fuzzer's sizes it equals the plain fold.
  std::vector<std::vector<uint8_t>> folded;
  for (const auto& f : files) folded.push_back(f.bytes);
  const ChecksumBytes reference = ReferenceFold(folded);

  ChecksumFold blocks;
  size_t chunk = 0;
  for (const auto& bytes : folded) {
    size_t at = 0;
    while (at < bytes.size()) {
      const size_t n = std::min<size_t>(1 + chunks[chunk++ % chunks.size()] % 41, bytes.size() - at);
      blocks.Update(bytes.data() + at, n);
      at += n;
    }
    blocks.EndFile();
  }
  FUZZ_CHECK(blocks.Value() == reference);

  // The whole check through the program file's trailer.
  std::array<uint8_t, kReleaseListBytes> plain{};
  for (size_t k = 0; k < files.size() && k < static_cast<size_t>(kReleaseNameRecords); ++k) {
    uint8_t* record = plain.data() + k * kReleaseNameRecordBytes;
    // A record whose name ran short is written with the length it has.
    record[0] = files[k].name.size() < files[k].length_byte && files[k].length_byte <= kReleaseNameMaxChars
                    ? static_cast<uint8_t>(files[k].name.size())
                    : files[k].length_byte;
    for (size_t i = 0; i < files[k].name.size(); ++i) record[1 + i] = static_cast<uint8_t>(files[k].name[i]);
  }
  // Half the time the expected value is the fold of the listed files, so that true verdicts occur.
  std::vector<std::vector<uint8_t>> listed;
  for (const auto& f : files) {
    if (f.length_byte == 0 || f.length_byte > kReleaseNameMaxChars || f.name.size() < f.length_byte) break;
    listed.push_back(f.bytes);
  }
  const ChecksumBytes expected = (verdict_choice & 1) ? ReferenceFold(listed) : expected_bytes;
  std::vector<uint8_t> program = MakeExecutable(64);
  const auto trailer = MakeTrailer({0, 0, 0, 0}, plain, expected);
  program.insert(program.end(), trailer.begin(), trailer.end());

  UnmountMemoryFiles();
  for (const auto& [name, bytes] : mounted) MountMemoryFile(name, bytes);
  MountMemoryFile(kProgramPath, program);
  SetProgramPath(kProgramPath);
  ResetChecksum();
  verdict = true;
  HeadlessHost host(NoKeys());
  const int code = RunHeadless(host, RunVerify);
  FUZZ_CHECK(code == 0);
  FUZZ_CHECK(OpenFileCount() == 0);

  // Re-derive what the reader takes from the records actually written.
  const ReleaseNames list = ParseReleaseList(plain);
  bool want = !list.malformed;
  std::vector<std::vector<uint8_t>> taken;
  for (const auto& name : list.names) {
    if (!want) break;
    const auto it = mounted.find(name);
    if (it == mounted.end()) {
      want = false;
      break;
    }
    taken.push_back(it->second);
  }
  if (want) {
    const ChecksumBytes fold = ReferenceFold(taken);
    FUZZ_CHECK(ChecksumAccumulator == fold);
    want = fold == expected;
  }
  FUZZ_CHECK(verdict == want);
  return 0;
}
