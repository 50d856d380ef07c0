// SPDX-License-Identifier: GPL-3.0-or-later
// The character set's UTF-8 writer: every character in its shortest form, up to U+10FFFF, so that every
// message naming a character is valid UTF-8.
#include "platform/code_page_437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Utf8Case {
  char32_t character;
  const char* bytes;
};

const Utf8Case kUtf8[] = {
    {U'A', "A"},
    {0x7F, "\x7F"},
    {0x80, "\xC2\x80"},
    {0xE9, "\xC3\xA9"},
    {0x7FF, "\xDF\xBF"},
    {0x800, "\xE0\xA0\x80"},
    {0x2554, "\xE2\x95\x94"},
    {0xFFFF, "\xEF\xBF\xBF"},
    {0x10000, "\xF0\x90\x80\x80"},
    {0x1F600, "\xF0\x9F\x98\x80"},
    {0x10FFFF, "\xF4\x8F\xBF\xBF"},
};

TEST(CodePage437, EveryCharacterIsWrittenInItsUtf8Form) {
  for (const Utf8Case& c : kUtf8) {
    std::string out;
    AppendUtf8(out, c.character);
    EXPECT_EQ(out, c.bytes) << "U+" << std::hex << static_cast<unsigned>(c.character);
  }
}

TEST(CodePage437, TheTextScreensCodesReadAsTheCharactersTheyShow) {
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB a\x01\x7F\xFF"),
            "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 a\xE2\x98\xBA"
            "\xE2\x8C\x82\xC2\xA0");
}

}  // namespace
