// SPDX-License-Identifier: GPL-3.0-or-later
// PNG pictures made into slot pictures, on arbitrary bytes: the first byte picks the slot and the
// dithering, the rest is the PNG file. Fitting never crashes, every problem line names the file, and a
// picture that comes out passes the packer's own checks (the slot's size, byte 53 0, each reserved byte
// the next entry's red, zero padding, the farewell picture's indices 0-253).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "introtool/pack_checks.h"
#include "introtool/picture_fit.h"

// The quantiser's many short-lived buffers of every size would otherwise pile up in AddressSanitizer's
// quarantine and size classes until the run passes its memory limit (the program itself keeps none).
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=32:allocator_release_to_os_interval_ms=1000";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t mode = in.Byte();
  const auto slot = static_cast<ImageSlot>(mode % kImageSlots);
  const std::vector<uint8_t> png = in.Rest();
  const std::string path = "fuzz.png";
  const FittedPicture fitted = FitPngToSlot(path, png, slot, (mode & 4) != 0);
  for (const auto& line : fitted.problems) FUZZ_CHECK(line.rfind(path + ": ", 0) == 0);
  FUZZ_CHECK(fitted.problems.empty() != fitted.bmp.empty());
  if (fitted.problems.empty()) FUZZ_CHECK(CheckPicture(path, slot, fitted.bmp).empty());
  return 0;
}
