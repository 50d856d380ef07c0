// SPDX-License-Identifier: GPL-3.0-or-later
// Code page 437, the text screen's character set: what each code shows, and the UTF-8 form of a text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

extern const std::array<char32_t, 256> kCodePage437;

// Appends the character's UTF-8 bytes (one to four; c is at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t c);
// The text in UTF-8: printable ASCII unchanged, every other code as the character it shows, except 0
// and the codes the console acts on (7, 8, 10, 13), which stay as they are.
std::string Cp437ToUtf8(std::string_view text);
