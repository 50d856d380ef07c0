// SPDX-License-Identifier: GPL-3.0-or-later
// The texts file on arbitrary bytes: reading never crashes nor reaches undefined behaviour in the TOML
// library, every problem is one line of valid UTF-8 naming the file, with nothing a terminal acts on;
// texts read without problems pack into a block that reads back the same, and are written as a texts
// file that reads back without problems to the same texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "introtool/texts_file.h"
#include "resources/texts_block.h"

namespace {

// Valid UTF-8 with no C0, DEL or C1 control character in it.
bool IsPrintableUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) return false;
    if (b < 0x80) {
      ++i;
      continue;
    }
    const size_t extra = b >= 0xC2 && b < 0xE0   ? 1
                         : b >= 0xE0 && b < 0xF0 ? 2
                         : b >= 0xF0 && b < 0xF5 ? 3
                                                 : 0;
    if (extra == 0 || i + extra >= text.size()) return false;
    char32_t c = b & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = c << 6 | (next & 0x3F);
    }
    const char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || (c >= 0x80 && c < 0xA0))
      return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (size_t{1} << 20)) return 0;  // the texts file's cap
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const TextsFileRead read = ParseTextsFile("f.toml", bytes);
  for (const std::string& problem : read.problems) {
    FUZZ_CHECK(problem.starts_with("f.toml:"));
    FUZZ_CHECK(IsPrintableUtf8(problem));
  }
  if (!read.problems.empty()) return 0;
  const std::vector<uint8_t> block = EncodeTextsBlock(read.texts);  // throws (and fails) when it cannot
  GroupTexts back;
  FUZZ_CHECK(DecodeTextsBlock(block, &back).empty());
  FUZZ_CHECK(back == read.texts);
  const TextsFileRead again = ParseTextsFile("f.toml", WriteTextsFile(read.texts));
  FUZZ_CHECK(again.problems.empty());
  FUZZ_CHECK(again.texts == read.texts);
  return 0;
}
