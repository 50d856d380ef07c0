// SPDX-License-Identifier: GPL-3.0-or-later
// The trailer and release-list reader on arbitrary program-file bytes, through a memory file: the four
// picture offsets and the list come from the last 116 bytes or the read fails short (error 100); the
// names taken are the records up to the first empty one, and a list built from them gives the same
// records back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "hosts/headless/headless_host.h"
#include "platform/files.h"
#include "platform/process.h"
#include "resources/trailer.h"
#include "support/memory_files.h"

namespace {

const char* const kProgramPath = "/memory/fuzz-program.exe";

struct TrailerRead {
  std::array<uint32_t, kImageSlots> offsets{};
  ReleaseTrailer release;
  bool finished = false;
};
TrailerRead read_result;

void ReadEverything() {
  FileHandle file = OpenProgramFile();
  for (int s = 0; s < kImageSlots; ++s) read_result.offsets[s] = ImageOffset(file, static_cast<ImageSlot>(s));
  read_result.release = ReadReleaseTrailer(file);
  FileClose(file);
  read_result.finished = true;
}

uint32_t LittleEndianAt(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  MountMemoryFile(kProgramPath, bytes);
  SetProgramPath(kProgramPath);
  read_result = {};
  HeadlessHost host(NoKeys());
  const int code = RunHeadless(host, ReadEverything);
  FUZZ_CHECK(OpenFileCount() == 0);

  if (size < static_cast<size_t>(kTrailerBytes)) {
    FUZZ_CHECK(code == kErrorShortRead && !read_result.finished);
    return 0;
  }
  FUZZ_CHECK(code == 0 && read_result.finished);
  const size_t trailer = size - kTrailerBytes;
  for (int s = 0; s < kImageSlots; ++s)
    FUZZ_CHECK(read_result.offsets[s] == LittleEndianAt(bytes, trailer + 4 * s));
  for (int i = 0; i < 4; ++i) {
    FUZZ_CHECK(read_result.release.expected[i] == bytes[trailer + kTrailerChecksumOffset + i]);
  }
  const auto& plain = read_result.release.plain_list;
  for (int i = 0; i < kReleaseListBytes; ++i) {
    FUZZ_CHECK((plain[i] ^ i) == bytes[trailer + kTrailerListOffset + i]);
  }
  FUZZ_CHECK(ScrambleReleaseList(ScrambleReleaseList(plain)) == plain);

  const ReleaseNames list = ParseReleaseList(plain);
  FUZZ_CHECK(list.names.size() <= static_cast<size_t>(kReleaseNameRecords));
  for (size_t k = 0; k < list.names.size(); ++k) {
    const uint8_t* record = plain.data() + k * kReleaseNameRecordBytes;
    FUZZ_CHECK(list.names[k].size() == record[0]);
    FUZZ_CHECK(record[0] >= 1 && record[0] <= kReleaseNameMaxChars);
    FUZZ_CHECK(list.names[k].compare(0, record[0], reinterpret_cast<const char*>(record + 1), record[0]) ==
               0);
  }
  // The list ends at the first empty or over-long record, or after record 6.
  if (list.names.size() < static_cast<size_t>(kReleaseNameRecords)) {
    const uint8_t stop = plain[list.names.size() * kReleaseNameRecordBytes];
    FUZZ_CHECK(list.malformed ? stop > kReleaseNameMaxChars : stop == 0);
  } else {
    FUZZ_CHECK(!list.malformed);
  }
  if (!list.malformed) {
    const auto rebuilt = ParseReleaseList(BuildReleaseList(list.names));
    FUZZ_CHECK(!rebuilt.malformed && rebuilt.names == list.names);
  }
  return 0;
}
