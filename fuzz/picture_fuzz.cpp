// SPDX-License-Identifier: GPL-3.0-or-later
// LoadPicture for all four slots on arbitrary program-file bytes in a memory file. Either the bytes
// are the whole file, or a valid program file is cut, given other trailer offsets and patched. A load
// succeeds exactly when the slot's picture lies inside the file, and then the logo rows hold the stored
// rows top row first; otherwise it ends with error 100. Nothing else may happen (no crash, no other
// error, no file left open).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "hosts/headless/headless_host.h"
#include "platform/files.h"
#include "platform/process.h"
#include "resources/picture.h"
#include "resources/trailer.h"
#include "support/memory_files.h"
#include "support/program_file.h"

namespace {

const char* const kProgramPath = "/memory/fuzz-program.exe";

ImageSlot slot_to_load = ImageSlot::kIntegrity;

void LoadOneSlot() { LoadPicture(slot_to_load); }

const std::vector<uint8_t>& ValidProgramFile() {
  static const std::vector<uint8_t> bytes = [] {
    ProgramFileParts parts;
    parts.pictures = MakeSlotPictures(7);
    return AssembleProgramFile(parts).bytes;
  }();
  return bytes;
}

std::vector<uint8_t> ProgramFileFrom(FuzzInput& in) {
  if ((in.Byte() & 1) == 0) return in.Rest();
  std::vector<uint8_t> file = ValidProgramFile();
  const uint8_t changes = in.Byte();
  if (changes & 0x10) file.resize(in.U32() % (file.size() + 1));
  for (int s = 0; s < kImageSlots; ++s) {
    if ((changes & (1 << s)) == 0 || file.size() < static_cast<size_t>(kTrailerBytes)) continue;
    uint32_t offset = in.U32();
    // Mostly offsets near the real ones or the end, so that the edges get hit.
    if (changes & 0x20)
      offset = static_cast<uint32_t>(file.size() - kSlotGeometry[s].picture_bytes) + (offset % 512) - 256;
    for (int b = 0; b < 4; ++b)
      file[file.size() - kTrailerBytes + 4 * s + b] = static_cast<uint8_t>(offset >> (8 * b));
  }
  while (in.Remaining() >= 5 && !file.empty()) {
    const uint32_t at = in.U32();
    file[at % file.size()] = in.Byte();
  }
  return file;
}

uint32_t TrailerOffset(const std::vector<uint8_t>& file, int slot) {
  const size_t at = file.size() - kTrailerBytes + 4 * static_cast<size_t>(slot);
  return static_cast<uint32_t>(file[at]) | static_cast<uint32_t>(file[at + 1]) << 8 |
         static_cast<uint32_t>(file[at + 2]) << 16 | static_cast<uint32_t>(file[at + 3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const std::vector<uint8_t> file = ProgramFileFrom(in);
  MountMemoryFile(kProgramPath, file);
  SetProgramPath(kProgramPath);

  // The order of the intro: integrity, altered, logo, farewell.
  for (const ImageSlot slot :
       {ImageSlot::kIntegrity, ImageSlot::kAltered, ImageSlot::kLogo, ImageSlot::kFarewell}) {
    const int s = static_cast<int>(slot);
    const SlotGeometry& geometry = kSlotGeometry[s];
    ResetPictures();
    slot_to_load = slot;
    HeadlessHost host(NoKeys());
    const int code = RunHeadless(host, LoadOneSlot);
    FUZZ_CHECK(OpenFileCount() == 0);

    const bool fits = file.size() >= static_cast<size_t>(kTrailerBytes) &&
                      static_cast<uint64_t>(TrailerOffset(file, s)) + geometry.picture_bytes <= file.size();
    FUZZ_CHECK(code == (fits ? 0 : kErrorShortRead));
    FUZZ_CHECK(HeapBytesTaken() <= static_cast<size_t>(kLogoHeight) * kLogoWidth);
    if (slot != ImageSlot::kLogo || !fits) continue;
    FUZZ_CHECK(HeapBytesTaken() == static_cast<size_t>(kLogoHeight) * kLogoWidth);
    const size_t rows = TrailerOffset(file, s) + static_cast<size_t>(kPictureHeaderBytes);
    for (int r = 0; r < kLogoHeight; ++r) {
      const uint8_t* stored = file.data() + rows + static_cast<size_t>(kLogoHeight - 1 - r) * kLogoWidth;
      for (int x = 0; x < kLogoWidth; ++x) FUZZ_CHECK(LogoRows[r][x] == stored[x]);
    }
  }
  return 0;
}
