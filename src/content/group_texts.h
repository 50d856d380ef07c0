// SPDX-License-Identifier: GPL-3.0-or-later
// A group's texts: every text the intro shows, with the places and limits they are drawn at. A program
// file may carry its own (resources/texts_block.h); without them the intro shows DefaultGroupTexts().
// "{email}" and "{homepage}" inside any text stand for the two addresses and are put in when the text
// is drawn (ExpandAddresses).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kReportLines = 4;
inline constexpr int kFarewellLines = 8;
inline constexpr int kTagChars = 3;
inline constexpr int kMaxPagerLines = 255;
inline constexpr int kMaxClosingRows = 25;
inline constexpr int kMaxClosingRowChars = 79;  // a row of 80 would wrap and scroll the page

// Where a text is typed or drawn; character k (from 1) has its left edge at x + 8k.
struct TextPlace {
  int x;
  int y;
};
inline constexpr TextPlace kPagerPlace{50, 100};
inline constexpr TextPlace kHeadingPlace{25, 50};
inline constexpr TextPlace kVerdictPlace{25, 110};  // "passed.", and the report's first line
inline constexpr int kReportLineStepY = 20;
inline constexpr std::array<TextPlace, kFarewellLines> kFarewellPlaces = {
    {{90, 20}, {9, 50}, {9, 60}, {9, 70}, {9, 140}, {9, 150}, {9, 160}, {9, 170}}};
inline constexpr int kSignatureY = 193;
inline constexpr int kLastGlyphX = 313;  // a glyph's lit pixels end in column x + 6; 313 + 6 = 319

// The most characters a line drawn at x keeps on the screen: its last glyph at x + 8n <= 313.
constexpr int MaxCharsAt(int x) { return (kLastGlyphX - x) / 8; }
// The signature ends in column 319 whatever its length: it is drawn at x = 313 - 8n.
constexpr int SignatureXFor(size_t chars) { return kLastGlyphX - 8 * static_cast<int>(chars); }
inline constexpr int kMaxSignatureChars = MaxCharsAt(0);

struct GroupTexts {
  std::string email;
  std::string homepage;
  std::string tag;  // the orbiting letters, as read left to right along the top
  std::string signature;
  std::vector<std::string> pager;  // 1 to 255 lines, 128 frames each
  std::string heading;
  std::string passed;
  std::array<std::string, kReportLines> report;
  std::array<std::string, kFarewellLines> farewell;
  std::vector<std::string> closing;  // 1 to 25 rows of the closing page, in code page 437

  bool operator==(const GroupTexts&) const = default;
};

// The characters the 8x7 font has a glyph of its own for (a-z draw as A-Z; < and > draw blank); any other
// draws as A. Every text of the graphics screens keeps to them, outside the address placeholders.
inline constexpr std::string_view kFontCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 !,./:#@^_<>";
constexpr bool HasFontGlyph(char32_t c) {
  return c < 0x80 && kFontCharacters.find(static_cast<char>(c)) != std::string_view::npos;
}
// The codes of the closing page that the text screen cannot show as themselves: 0 (no glyph) and the
// four the console acts on (bell, backspace, line feed, carriage return).
constexpr bool IsClosingCodeRefused(uint8_t code) {
  return code == 0 || code == 7 || code == 8 || code == 10 || code == 13;
}
inline constexpr size_t kMaxTextBytes = 255;  // each text's length byte in the texts block

// The texts built into the intro.
const GroupTexts& DefaultGroupTexts();

// The text with every "{email}" and "{homepage}" replaced by the addresses (the addresses themselves are
// taken as they are).
std::string ExpandAddresses(std::string_view text, const GroupTexts& texts);

// The first reason these texts cannot be shown as they are, or "" when every text keeps to its limits
// once the addresses are put in: the counts, every text of at most 255 bytes, each line inside the
// screen, the tag's three characters, the graphics screens' texts in the 8x7 font's characters, the
// addresses without placeholders, no closing row over 79 characters and none of the closing codes
// IsClosingCodeRefused names.
std::string TextsLayoutProblem(const GroupTexts& texts);
