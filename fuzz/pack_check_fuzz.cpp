// SPDX-License-Identifier: GPL-3.0-or-later
// The packer's picture checks on arbitrary bytes for every slot: either the bytes as they come, or a
// valid slot picture cut, lengthened and patched. The checks never crash, every problem line names the
// file, a valid picture passes, and a picture that passes has everything the intro relies on when it
// shows it (the slot's exact size, byte 53 0 and each reserved colour-table byte the next entry's red, zero
// row padding, and for the farewell picture no index above 253).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "introtool/pack_checks.h"
#include "resources/trailer.h"
#include "support/program_file.h"

namespace {

const std::string kPath = "fuzz.bmp";

bool PassingPictureIsSound(ImageSlot slot, const std::vector<uint8_t>& bytes) {
  const SlotGeometry& g = kSlotGeometry[static_cast<int>(slot)];
  if (bytes.size() != static_cast<size_t>(g.picture_bytes)) return false;
  if (bytes[kPalettePictureOffset] != 0) return false;
  if (bytes[ColourTableOffset(0) + 2] != 0) return false;  // entry 0 shows byte 53's red
  for (int i = 0; i < 256; ++i) {
    const uint8_t next_red = i < 255 ? bytes[ColourTableOffset(i + 1) + 2] : 0;
    if (bytes[ColourTableOffset(i) + 3] != next_red) return false;
  }
  for (int r = 0; r < g.height; ++r) {
    const uint8_t* row = bytes.data() + StoredRowOffset(slot, r);
    for (int x = g.width; x < g.stored_row_bytes; ++x) {
      if (row[x] != 0) return false;
    }
    for (int x = 0; x < g.width && slot == ImageSlot::kFarewell; ++x) {
      if (row[x] > 253) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t mode = in.Byte();
  const auto slot = static_cast<ImageSlot>(mode % kImageSlots);
  std::vector<uint8_t> bytes;
  bool untouched = false;
  if ((mode & 4) == 0) {
    bytes = in.Rest();
  } else {
    static std::vector<uint8_t> valid[kImageSlots];
    auto& base = valid[static_cast<int>(slot)];
    if (base.empty()) base = MakeSlotPicture(slot, 3);
    bytes = base;
    if (mode & 8) bytes.resize(in.U32() % (bytes.size() + 64));
    untouched = (mode & 8) == 0 && in.Remaining() < 3;
    while (in.Remaining() >= 3 && !bytes.empty()) {
      const size_t at =
          (in.Byte() | static_cast<size_t>(in.Byte()) << 8 | static_cast<size_t>(mode >> 4) << 16);
      bytes[at % bytes.size()] = in.Byte();
    }
  }

  const std::vector<std::string> problems = CheckPicture(kPath, slot, bytes);
  for (const auto& line : problems) FUZZ_CHECK(line.rfind(kPath, 0) == 0);
  if (untouched) FUZZ_CHECK(problems.empty());
  if (problems.empty()) FUZZ_CHECK(PassingPictureIsSound(slot, bytes));
  return 0;
}
