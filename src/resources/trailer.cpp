#include "resources/trailer.h"

#include "platform/files.h"
#include "platform/process.h"

FileHandle OpenProgramFile() { return OpenFile(ProgramPath()); }
uint32_t ImageOffset(FileHandle&, ImageSlot) { return 0; }
std::array<uint8_t, kReleaseListBytes> ScrambleReleaseList(const std::array<uint8_t, kReleaseListBytes>& block) {
  return block;
}
ReleaseNames ParseReleaseList(const std::array<uint8_t, kReleaseListBytes>&) { return {}; }
std::array<uint8_t, kReleaseListBytes> BuildReleaseList(const std::vector<std::string>&) { return {}; }
