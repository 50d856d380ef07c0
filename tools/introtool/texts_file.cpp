// SPDX-License-Identifier: GPL-3.0-or-later
// The texts file: its key forms checked first (toml++ recurses per dotted part and reads some characters
// beyond ASCII by unsound paths, so no such input reaches it), then TOML read with toml++, then every
// text checked against what the screen can show: the 8x7 font's glyphs, the line lengths at each text's
// place (after the addresses are put in), the tag's three characters, the closing page's 25 rows of 79
// characters in code page 437. Problems come in the order of the file. Written back with a comment for
// each key, so that `introtool texts` and `introtool init` give a file a group can edit.
#include "introtool/texts_file.h"

#include <toml++/toml.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>

#include "introtool/regular_file.h"
#include "monitor/text_font.h"
#include "platform/code_page_437.h"

namespace {

// Turns the bytes of a texts file into a GroupTexts plus a list of problems, and a GroupTexts back
// into such a file. Reading goes in stages: the bytes must be UTF-8, then TOML, and a failure in
// either ends the parse; after that, problems are gathered and checking goes on. Checker holds the
// source lines and the problem list, and maps each character of a value back to its line and
// column. The addresses are stored before any length is checked, since lengths are measured with
// them put in.
constexpr int64_t kMaxTextsFileBytes = 1 << 20;

struct Position {
  int64_t line = 1;
  int64_t column = 1;
};

// Decodes UTF-8 that is known to be valid.
std::u32string Decode(std::string_view text) {
  // The lead byte gives the number of continuation bytes, and 0x3F >> extra keeps its payload
  // bits. For C3 A9, extra is 1, the lead leaves 3, and 3 << 6 | 0x29 is U+00E9.
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < text.size(); ++k)
      c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out += c;
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// Where the first byte that is not UTF-8 lies, if any.
std::optional<Position> BadUtf8(const std::string& bytes) {
  // Moves on only after a whole character has been accepted, so on failure it names the start of
  // the bad sequence. Columns count characters, not bytes.
  Position at;
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    size_t extra = 0;
    char32_t c = b;
    if (b >= 0x80) {
      // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so neither
      // is accepted as a lead byte.
      if (b >= 0xC2 && b < 0xE0)
        extra = 1;
      else if (b >= 0xE0 && b < 0xF0)
        extra = 2;
      else if (b >= 0xF0 && b < 0xF5)
        extra = 3;
      else
        return at;
      // The sequence would run past the end of the bytes; this also keeps the reads of bytes[i +
      // k] in range.
      if (i + extra >= bytes.size()) return at;
      c = b & (0x3F >> extra);
      for (size_t k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80) return at;
        c = c << 6 | (next & 0x3F);
      }
      // The smallest code point that needs each length, indexed by extra. E0 80 80 decodes to 0,
      // below 0x800, and is refused as overlong; surrogates are refused by the same test.
      const char32_t least[] = {0, 0x80, 0x800, 0x10000};
      if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return at;
    }
    if (c == '\n') {
      ++at.line;
      at.column = 1;
    } else {
      ++at.column;
    }
    i += extra + 1;
  }
  return std::nullopt;
}

std::string Utf8(char32_t c) {
  std::string out;
  AppendUtf8(out, c);
  return out;
}

// Whether a terminal would act on the character instead of showing it (C0, DEL and C1 controls).
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// A character for a problem line: quoted, or its code point when a terminal would act on it.
std::string Shown(char32_t c) {
  if (IsControl(c)) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return std::string(text) + (c == U'\t' ? " (a tab)" : "");
  }
  if (c == U'\'') return "\"'\"";
  return "'" + Utf8(c) + "'";
}

// The characters of the 8x7 font plainly nearest to one it has no glyph for ("" when none is).
std::string StandIns(char32_t c) {
  // U+00C0-U+00FF: the letter each accented one is written with (' ' where none is plain).
  constexpr std::string_view kLatin1Letters =
      "AAAAAA CEEEEIIIIDNOOOOO OUUUUY  aaaaaa ceeeeiiiidnooooo ouuuuy y";
  char32_t near = 0;
  char32_t second = 0;
  if (c >= 0xC0 && c <= 0xFF) {
    near = static_cast<unsigned char>(kLatin1Letters[c - 0xC0]);
  } else if (c == U';') {
    near = U':';
    second = U',';
  } else if (c == U'\\') {
    near = U'/';
  } else if (c == U'~') {
    near = U'^';
  } else if (c == U'\u2026') {  // an ellipsis
    near = U'.';
  }
  if (near == 0 || near == U' ') return {};
  return Shown(near) + (second != 0 ? " or " + Shown(second) : "");
}

// A problem's text safe to print: every character a terminal acts on as its code point, and anything
// that is no character as U+FFFD.
std::string Printable(std::string_view text) {
  std::string out;
  for (const char32_t c : Decode(text)) {
    if (IsControl(c)) {
      out += Shown(c);
    } else {
      AppendUtf8(out, c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? U'\uFFFD' : c);
    }
  }
  return out;
}

const std::string kKeyList =
    "email, homepage, tag, signature, pager, heading, passed, report, farewell, closing";

// The key forms of a texts file, checked before the TOML library reads it: every key, in a key/value
// line, a table header or an inline table, is one bare ASCII word ([A-Za-z0-9_-]) or one quoted string
// on its line, and never dotted (no key of a texts file lies deeper than the top). The library recurses
// once per dotted part and has no path for bare keys beyond ASCII that is sound, so nothing else of the
// kind reaches it. Strings, comments and brackets are followed only as far as finding the keys needs.
class KeyForms {
 public:
  explicit KeyForms(std::string_view bytes) : s_(bytes) {}

  // The first key that is not of these forms: its place, its text so far and what is wrong.
  struct Problem {
    Position at;
    std::string key;
    std::string what;
  };
  std::optional<Problem> FirstProblem() {
    std::vector<char> open;  // '[' and '{' of the values
    bool line_start = true;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (open.empty() && line_start) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
          Advance();
        } else if (c == '#') {
          SkipComment();
        } else {
          if (c == '[') {
            Advance();
            if (Peek() == '[') Advance();
          }
          if (auto problem = Key()) return problem;
          line_start = false;
        }
        continue;
      }
      if (c == '"' || c == '\'') {
        if (auto problem = SkipString()) return problem;
      } else if (static_cast<unsigned char>(c) >= 0x80) {
        return Problem{at_, "file",
                       Shown(Here()) +
                           " stands outside a string; only strings and comments hold characters "
                           "beyond ASCII"};
      } else if (c == '#') {
        SkipComment();
      } else if (c == '\n') {
        Advance();
        line_start = open.empty();
      } else if (c == '[' || c == '{') {
        open.push_back(c);
        Advance();
        if (c == '{') {
          SkipSpace();
          if (Peek() != '}') {
            if (auto problem = Key()) return problem;
          }
        }
      } else if ((c == ']' || c == '}') && !open.empty() && open.back() == (c == ']' ? '[' : '{')) {
        open.pop_back();
        Advance();
      } else if (c == ',' && !open.empty() && open.back() == '{') {
        Advance();
        if (auto problem = Key()) return problem;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '=' || c == ']' || c == '}' || c == ',') {
        Advance();
      } else if (auto problem = BareValue()) {
        return problem;
      }
    }
    return std::nullopt;
  }

 private:
  char Peek(size_t k = 0) const { return i_ + k < s_.size() ? s_[i_ + k] : '\0'; }
  void Advance() {
    if (s_[i_] == '\n') {
      ++at_.line;
      at_.column = 1;
    } else if ((static_cast<unsigned char>(s_[i_]) & 0xC0) != 0x80) {
      ++at_.column;
    }
    ++i_;
  }
  void SkipSpace() {
    while (Peek() == ' ' || Peek() == '\t') Advance();
  }
  void SkipComment() {
    while (i_ < s_.size() && s_[i_] != '\n') Advance();
  }
  // The character at the current place.
  char32_t Here() const {
    const std::u32string chars = Decode(s_.substr(i_, std::min<size_t>(4, s_.size() - i_)));
    return chars.empty() ? U'?' : chars[0];
  }
  bool AtSpace() const { return Peek() == ' ' || Peek() == '\t'; }
  bool AtLineBreak() const { return Peek() == '\n' || (Peek() == '\r' && Peek(1) == '\n'); }

  // A string of any of the four kinds, from its opening quote to past its closing one (or to the end of
  // its line or the file, where the library finds it unclosed). In a multi-line basic string, a
  // character beyond ASCII right after a backslash (and its white space, and the line break of a
  // line-ending backslash) is a problem: the library reads it there by a path that is not sound.
  std::optional<Problem> SkipString() {
    const char quote = Peek();
    const bool basic = quote == '"';
    if (Peek(1) == quote && Peek(2) == quote) {
      for (int k = 0; k < 3; ++k) Advance();
      while (i_ < s_.size()) {
        if (basic && Peek() == '\\') {
          Advance();
          while (AtSpace()) Advance();
          const bool line_end = AtLineBreak();
          while (AtSpace() || AtLineBreak() || (line_end && Peek() == '\r')) Advance();
          if (static_cast<unsigned char>(Peek()) >= 0x80) {
            const char32_t c = Here();
            char escape[16];
            std::snprintf(escape, sizeof escape, c > 0xFFFF ? "\\U%08X" : "\\u%04X",
                          static_cast<unsigned>(c));
            return Problem{at_, "file",
                           Shown(c) +
                               (line_end ? " right after a line-ending backslash" : " after a backslash") +
                               ": write it as " + escape + " there (the TOML reader cannot take it)"};
          }
          if (!line_end && i_ < s_.size()) Advance();
        } else if (Peek() == quote && Peek(1) == quote && Peek(2) == quote) {
          for (int k = 0; k < 3; ++k) Advance();
          for (int k = 0; k < 2 && Peek() == quote; ++k) Advance();  // quotes right before the closing ones
          return std::nullopt;
        } else {
          Advance();
        }
      }
      return std::nullopt;
    }
    Advance();
    while (i_ < s_.size() && Peek() != '\n') {
      if (basic && Peek() == '\\') {
        Advance();
        if (i_ < s_.size() && Peek() != '\n') Advance();
      } else if (Peek() == quote) {
        Advance();
        return std::nullopt;
      } else {
        Advance();
      }
    }
    return std::nullopt;
  }
  // A value that is no string (a number, a date, true or false, or a mistake): the library reads it
  // to the next white space, bracket, brace, comma or '#', quotes and all, so none of that may be a
  // character beyond ASCII.
  std::optional<Problem> BareValue() {
    while (i_ < s_.size()) {
      const char c = Peek();
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ']' || c == '}' || c == ',' || c == '#')
        break;
      if (static_cast<unsigned char>(c) >= 0x80) {
        return Problem{at_, "file",
                       Shown(Here()) +
                           " stands in a value that is no string; only strings and comments hold "
                           "characters beyond ASCII"};
      }
      Advance();
    }
    return std::nullopt;
  }

  static bool IsBareKeyChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  }
  // One key at the current place, of one part only.
  std::optional<Problem> Key() {
    SkipSpace();
    const Position start = at_;
    const size_t first = i_;
    const char c = Peek();
    if (c == '"' || c == '\'') {
      if (Peek(1) == c && Peek(2) == c)
        return Problem{start, "file", "a key in triple quotes; the keys of a texts file are plain words"};
      if (auto problem = SkipString()) return problem;
    } else if (IsBareKeyChar(c)) {
      while (IsBareKeyChar(Peek())) Advance();
    } else if (i_ >= s_.size() || c == '\n' || c == '\r' || c == '=' || c == '#' || c == ']' || c == '}') {
      return Problem{start, "file", "a key is missing here"};
    } else {
      return Problem{start, "file",
                     Shown(Here()) + " cannot begin a key: the keys of a texts file are plain ASCII words (" +
                         kKeyList + ")"};
    }
    const std::string key(s_.substr(first, i_ - first));
    SkipSpace();
    if (Peek() == '.')
      return Problem{start, key, "a dotted key; every key of a texts file stands alone (" + kKeyList + ")"};
    return std::nullopt;
  }

  std::string_view s_;
  size_t i_ = 0;
  Position at_;
};

// The source position of each character of a string value, walked from its opening quote in the
// source (escape sequences count as the one character they stand for).
std::vector<Position> CharacterPositions(const std::vector<std::string_view>& lines,
                                         const toml::source_region& region, size_t characters) {
  std::vector<Position> out;
  Position at{static_cast<int64_t>(region.begin.line), static_cast<int64_t>(region.begin.column)};
  if (at.line < 1 || static_cast<size_t>(at.line) > lines.size())
    return std::vector<Position>(characters, at);
  std::u32string line = Decode(lines[static_cast<size_t>(at.line - 1)]);
  size_t i = static_cast<size_t>(at.column - 1);
  const auto peek = [&](size_t k) { return i + k < line.size() ? line[i + k] : U'\0'; };
  const char32_t quote = peek(0);
  const bool multi = peek(1) == quote && peek(2) == quote;
  const bool basic = quote == U'"';
  i += multi ? 3 : 1;
  const auto next_line = [&]() {
    ++at.line;
    line =
        static_cast<size_t>(at.line) <= lines.size() ? Decode(lines[static_cast<size_t>(at.line - 1)]) : U"";
    i = 0;
  };
  if (multi && i >= line.size()) next_line();  // a newline right after the opening quotes is no character
  while (out.size() < characters) {
    if (i >= line.size()) {
      out.push_back({at.line, static_cast<int64_t>(i) + 1});  // the line break
      next_line();
      if (at.line > static_cast<int64_t>(lines.size())) break;
      continue;
    }
    if (basic && multi && line[i] == U'\\' &&
        std::all_of(line.begin() + static_cast<ptrdiff_t>(i) + 1, line.end(),
                    [](char32_t c) { return c == U' ' || c == U'\t'; })) {
      // A line-ending backslash: it, the line break and the white space up to the next character stand
      // for nothing.
      next_line();
      while (static_cast<size_t>(at.line) <= lines.size()) {
        while (i < line.size() && (line[i] == U' ' || line[i] == U'\t')) ++i;
        if (i < line.size()) break;
        next_line();
      }
      continue;
    }
    out.push_back({at.line, static_cast<int64_t>(i) + 1});
    if (basic && line[i] == U'\\') {
      const char32_t kind = peek(1);
      i += kind == U'u' ? 6 : kind == U'U' ? 10 : 2;
    } else {
      ++i;
    }
  }
  while (out.size() < characters) out.push_back(at);
  return out;
}

class Checker {
 public:
  Checker(const std::string& path, const std::string& bytes) : path_(path) {
    std::string_view rest = bytes;
    while (true) {
      const size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      // Dropping the carriage return makes CRLF and LF files give the same lines and columns.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines_.push_back(line);
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }

  void Problem(Position at, const std::string& key, const std::string& what) {
    problems_.push_back({at, path_ + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " +
                                 Printable(key + ": " + what)});
  }
  bool Clean() const { return problems_.empty(); }
  // The problems in the order of the file (those at one place in the order they were found).
  std::vector<std::string> Problems() const {
    std::vector<Placed> sorted = problems_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Placed& a, const Placed& b) {
      return a.at.line != b.at.line ? a.at.line < b.at.line : a.at.column < b.at.column;
    });
    std::vector<std::string> out;
    bool font_listed = false;
    for (Placed& p : sorted) {
      if (p.without_stand_in && !font_listed) {
        p.line +=
            "; the font has only A-Z (a-z draw the same), 0-9, the space and ! , . / : # @ ^ _ < > "
            "(< and > draw blank)";
        font_listed = true;
      }
      out.push_back(std::move(p.line));
    }
    return out;
  }
  void Problem(const toml::source_region& region, const std::string& key, const std::string& what) {
    Problem(Position{static_cast<int64_t>(region.begin.line), static_cast<int64_t>(region.begin.column)}, key,
            what);
  }

  // A string value, or a problem and nothing.
  std::optional<std::string> String(const toml::node& node, const std::string& key) {
    if (const auto* text = node.as_string()) return text->get();
    Problem(node.source(), key, "is not a string");
    return std::nullopt;
  }

  // A text of the 8x7 font: every character with a glyph of its own. The text must leave the address
  // placeholders as they are, so their braces are not checked. A missing glyph names the nearest ones
  // the font has where some are plainly near; the first without says which characters the font has.
  void CheckGlyphs(const toml::node& node, const std::string& key, const std::string& text) {
    const std::u32string chars = Decode(text);
    const std::vector<Position> at = CharacterPositions(lines_, node.source(), chars.size());
    for (size_t k = 0; k < chars.size(); ++k) {
      if (IsPlaceholderAt(chars, k)) {
        k += chars[k + 1] == U'e' ? 6 : 9;
        continue;
      }
      if (HasFontGlyph(chars[k])) continue;
      std::string what = Shown(chars[k]) + " has no glyph of its own in the 8x7 font (it would draw as A)";
      if (const std::string near = StandIns(chars[k]); !near.empty()) {
        what += "; the nearest it has: " + near;
        Problem(at[k], key, what);
      } else {
        Problem(at[k], key, what);
        problems_.back().without_stand_in = true;
      }
    }
  }

  // A text of the block: at most 255 bytes.
  void CheckBytes(const toml::node& node, const std::string& key, const std::string& text) {
    if (text.size() <= kMaxTextBytes) return;
    const std::u32string chars = Decode(text);
    const std::vector<Position> at = CharacterPositions(lines_, node.source(), chars.size());
    const size_t past = Decode(text.substr(0, kMaxTextBytes)).size();
    Problem(at[std::min(past, at.size() - 1)], key,
            "has " + std::to_string(text.size()) + " bytes; a text holds at most 255");
  }

  // An address: no placeholder of its own (it is what the placeholders stand for).
  void CheckAddress(const toml::node& node, const std::string& key, const std::string& text) {
    const std::u32string chars = Decode(text);
    const std::vector<Position> at = CharacterPositions(lines_, node.source(), chars.size());
    for (size_t k = 0; k < chars.size(); ++k) {
      if (!IsPlaceholderAt(chars, k)) continue;
      Problem(at[k], key,
              "holds " + std::string(chars[k + 1] == U'e' ? "{email}" : "{homepage}") +
                  "; an address is put into the other texts and holds no placeholder itself");
      return;
    }
  }

  // A line drawn at x: its last glyph at x + 8n <= 313 once the addresses are put in.
  void CheckFits(const toml::node& node, const std::string& key, const std::string& text, int x,
                 const GroupTexts& texts) {
    const int most = MaxCharsAt(x);
    const std::u32string raw = Decode(text);
    const std::u32string shown = Decode(ExpandAddresses(text, texts));
    if (shown.size() <= static_cast<size_t>(most)) return;
    const std::vector<Position> at = CharacterPositions(lines_, node.source(), raw.size());
    std::string addresses;
    if (text.find("{email}") != std::string::npos) addresses = "email";
    if (text.find("{homepage}") != std::string::npos)
      addresses += addresses.empty() ? "homepage" : " and homepage";
    // The signature ends at the right edge whatever its length; every other line starts at its place.
    const std::string where = x == 0 ? " fit the screen's width"
                                     : " fit from x " + std::to_string(x + 8) +
                                           ", where the line starts, to the screen's right edge";
    if (addresses.empty()) {
      Problem(at[static_cast<size_t>(most)], key,
              "has " + std::to_string(shown.size()) + " characters; at most " + std::to_string(most) + where);
      return;
    }
    const size_t placeholder = std::min(text.find("{email}"), text.find("{homepage}"));
    const size_t placeholder_char = Decode(text.substr(0, placeholder)).size();
    Problem(at[std::min(placeholder_char, at.size() - 1)], key + " and " + addresses,
            "has " + std::to_string(shown.size()) + " characters once " + addresses + " is put in; at most " +
                std::to_string(most) + where + ": shorten the line or the address");
  }

  // A list of exactly `count` strings (0: 1 to 255), each checked.
  std::vector<std::string> Lines(const toml::node& node, const std::string& key, size_t count,
                                 std::vector<const toml::node*>* nodes) {
    std::vector<std::string> out;
    const auto* array = node.as_array();
    if (array == nullptr) {
      Problem(node.source(), key, "is not a list of strings");
      return out;
    }
    if (count != 0 && array->size() != count) {
      Problem(node.source(), key,
              "has " + std::to_string(array->size()) + (array->size() == 1 ? " line" : " lines") + ", not " +
                  std::to_string(count));
    } else if (count == 0 && (array->empty() || array->size() > static_cast<size_t>(kMaxPagerLines))) {
      Problem(node.source(), key, "has " + std::to_string(array->size()) + " lines, not 1 to 255");
    }
    for (size_t i = 0; i < array->size(); ++i) {
      const toml::node& element = *array->get(i);
      if (auto text = String(element, key + " line " + std::to_string(i + 1))) {
        out.push_back(*text);
        nodes->push_back(&element);
      }
    }
    return out;
  }

  // The closing page: rows in code page 437 (UTF-8 in the file), none a code the console acts on.
  std::vector<std::string> ClosingRows(const toml::node& node, const std::string& text,
                                       const GroupTexts& texts) {
    const std::u32string chars = Decode(text);
    const std::vector<Position> at = CharacterPositions(lines_, node.source(), chars.size());
    std::vector<std::string> rows(1);
    std::vector<Position> row_start = {at.empty() ? Position{} : at[0]};
    for (size_t k = 0; k < chars.size(); ++k) {
      const char32_t c = chars[k];
      if (c == U'\r' && k + 1 < chars.size() && chars[k + 1] == U'\n') continue;
      if (c == U'\n') {
        rows.emplace_back();
        row_start.push_back(k + 1 < at.size() ? at[k + 1] : at[k]);
        continue;
      }
      if (IsPlaceholderAt(chars, k)) {
        const size_t length = chars[k + 1] == U'e' ? 7 : 10;
        for (size_t j = 0; j < length; ++j) rows.back() += static_cast<char>(chars[k + j]);
        k += length - 1;
        continue;
      }
      const int code = Cp437Code(c);
      if (code == 7 || code == 8 || code == 10 || code == 13) {
        Problem(at[k], "closing",
                Shown(c) + " is code " + std::to_string(code) +
                    " of the text screen, which the console acts on instead of showing it");
      } else if (code < 0) {
        Problem(at[k], "closing", Shown(c) + " is no character of the text screen (code page 437)");
      } else if (!HasTextGlyph(code)) {
        Problem(at[k], "closing", Shown(c) + " has no glyph in the text screen's font");
      } else {
        rows.back() += static_cast<char>(code);
      }
    }
    if (rows.size() > 1 && rows.back().empty()) {  // a line break before the closing quotes adds no row
      rows.pop_back();
      row_start.pop_back();
    }
    if (rows.size() > static_cast<size_t>(kMaxClosingRows)) {
      Problem(row_start[kMaxClosingRows], "closing",
              "has " + std::to_string(rows.size()) + " rows, more than the 25 of the text screen");
    }
    for (size_t r = 0; r < rows.size(); ++r) {
      if (rows[r].size() > kMaxTextBytes) {
        Problem(row_start[r], "closing",
                "row " + std::to_string(r + 1) + " has " + std::to_string(rows[r].size()) +
                    " bytes as written; a row holds at most 255");
        continue;
      }
      const std::string shown = ExpandAddresses(rows[r], texts);
      if (shown.size() <= static_cast<size_t>(kMaxClosingRowChars)) continue;
      const bool addressed = shown.size() != rows[r].size();
      Position where = row_start[r];
      if (!addressed) where.column += kMaxClosingRowChars;
      Problem(where, addressed ? "closing and email/homepage" : "closing",
              "row " + std::to_string(r + 1) + " has " + std::to_string(shown.size()) + " characters" +
                  (addressed ? " once the addresses are put in" : "") +
                  "; at most 79 fit (a row of 80 would wrap and scroll the page)");
    }
    return rows;
  }

 private:
  struct Placed {
    Position at;
    std::string line;
    bool without_stand_in = false;  // a missing glyph with no character near it
  };
  static bool IsPlaceholderAt(const std::u32string& chars, size_t k) {
    // compare shortens the count to what is left, so a cut-off "{ema" at the end does not match. k
    // must not exceed the length, or compare throws.
    return chars.compare(k, 7, U"{email}") == 0 || chars.compare(k, 10, U"{homepage}") == 0;
  }
  static bool HasTextGlyph(int code) {
    // Space and no-break space are blank by nature; any other code with all 16 rows empty counts
    // as having no glyph.
    if (code == 0x20 || code == 0xFF) return true;
    const auto& rows = TextFont8x16[static_cast<size_t>(code)];
    return std::any_of(rows.begin(), rows.end(), [](uint8_t row) { return row != 0; });
  }

  std::string path_;
  std::vector<std::string_view> lines_;
  std::vector<Placed> problems_;
};

// A text inside a basic string: quotes and backslashes escaped, and every character a terminal would act
// on written as its escape, so that the file prints safely and reads back the same.
std::string Escaped(std::string_view text) {
  std::string out;
  for (const char32_t c : Decode(text)) {
    if (c == U'"' || c == U'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (IsControl(c)) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      out += escape;
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

// The TOML form of a string on one line.
std::string Quoted(std::string_view text) { return "\"" + Escaped(text) + "\""; }

std::string QuotedLines(const std::vector<std::string>& lines, int indent) {
  std::string out = "[\n";
  // Every line ends in a comma, the last included, which TOML allows in arrays.
  for (const std::string& line : lines)
    out += std::string(static_cast<size_t>(indent), ' ') + Quoted(line) + ",\n";
  return out + "]";
}

}  // namespace

int Cp437Code(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
  // NUL has no code here. The search below starts at 1, so 0 is never returned.
  if (c == 0) return -1;
  // The first match wins, so a character listed twice would get its lower code.
  for (int code = 1; code < 256; ++code) {
    if (kCodePage437[static_cast<size_t>(code)] == c) return code;
  }
  return -1;
}

TextsFileRead ParseTextsFile(const std::string& path, const std::string& bytes) {
  TextsFileRead out;
  out.texts = DefaultGroupTexts();
  Checker check(path, bytes);
  if (const auto bad = BadUtf8(bytes)) {
    check.Problem(*bad, "file", "is not UTF-8 here");
    out.problems = check.Problems();
    return out;
  }
  if (const auto key = KeyForms(bytes).FirstProblem()) {
    check.Problem(key->at, key->key, key->what);
    out.problems = check.Problems();
    return out;
  }
  toml::table table;
  try {
    table = toml::parse(bytes, path);
  } catch (const toml::parse_error& error) {
    check.Problem(error.source(), "file", "is not TOML: " + std::string(error.description()));
    out.problems = check.Problems();
    return out;
  }
  GroupTexts& t = out.texts;
  const char* const kKeys[] = {"email",   "homepage", "tag",    "signature", "pager",
                               "heading", "passed",   "report", "farewell",  "closing"};
  const toml::node* node_of[std::size(kKeys)] = {};
  for (auto&& [key, node] : table) {
    const auto known = std::find(std::begin(kKeys), std::end(kKeys), key.str());
    if (known == std::end(kKeys)) {
      check.Problem(key.source(), std::string(key.str()),
                    "unknown key (the keys: email, homepage, tag, signature, pager, heading, passed, report, "
                    "farewell, closing)");
      continue;
    }
    node_of[known - std::begin(kKeys)] = &node;
  }
  // The single texts first: the addresses go into the others.
  std::string* const singles[] = {&t.email, &t.homepage, &t.tag, &t.signature};
  for (int k = 0; k < 4; ++k) {
    if (node_of[k] == nullptr) continue;
    if (auto text = check.String(*node_of[k], kKeys[k])) *singles[k] = *text;
  }
  for (int k : {5, 6}) {
    if (node_of[k] == nullptr) continue;
    if (auto text = check.String(*node_of[k], kKeys[k])) *(k == 5 ? &t.heading : &t.passed) = *text;
  }
  std::vector<const toml::node*> pager_nodes, report_nodes, farewell_nodes;
  if (node_of[4] != nullptr) t.pager = check.Lines(*node_of[4], "pager", 0, &pager_nodes);
  if (node_of[7] != nullptr) {
    const auto lines = check.Lines(*node_of[7], "report", kReportLines, &report_nodes);
    if (lines.size() == static_cast<size_t>(kReportLines))
      std::copy(lines.begin(), lines.end(), t.report.begin());
  }
  if (node_of[8] != nullptr) {
    const auto lines = check.Lines(*node_of[8], "farewell", kFarewellLines, &farewell_nodes);
    if (lines.size() == static_cast<size_t>(kFarewellLines))
      std::copy(lines.begin(), lines.end(), t.farewell.begin());
  }
  if (node_of[9] != nullptr) {
    if (auto text = check.String(*node_of[9], "closing"))
      t.closing = check.ClosingRows(*node_of[9], *text, t);
  }

  // Glyphs, lengths and places, for the keys given (the defaults keep to them).
  for (int k : {0, 1, 2, 3, 5, 6}) {
    if (node_of[k] == nullptr || !node_of[k]->is_string()) continue;
    const std::string& text = node_of[k]->as_string()->get();
    check.CheckGlyphs(*node_of[k], kKeys[k], text);
    check.CheckBytes(*node_of[k], kKeys[k], text);
    if (k < 2) check.CheckAddress(*node_of[k], kKeys[k], text);
  }
  if (node_of[2] != nullptr && node_of[2]->is_string() &&
      Decode(t.tag).size() != static_cast<size_t>(kTagChars))
    check.Problem(node_of[2]->source(), "tag",
                  "has " + std::to_string(Decode(t.tag).size()) +
                      (Decode(t.tag).size() == 1 ? " character" : " characters") + ", not 3");
  const auto line_key = [](const char* key, size_t i) {
    return std::string(key) + " line " + std::to_string(i + 1);
  };
  for (size_t i = 0; i < pager_nodes.size(); ++i) {
    check.CheckGlyphs(*pager_nodes[i], line_key("pager", i), t.pager[i]);
    check.CheckBytes(*pager_nodes[i], line_key("pager", i), t.pager[i]);
    check.CheckFits(*pager_nodes[i], line_key("pager", i), t.pager[i], kPagerPlace.x, t);
  }
  for (size_t i = 0; i < report_nodes.size() && i < static_cast<size_t>(kReportLines); ++i) {
    const std::string text = report_nodes[i]->as_string()->get();
    check.CheckGlyphs(*report_nodes[i], line_key("report", i), text);
    check.CheckBytes(*report_nodes[i], line_key("report", i), text);
    check.CheckFits(*report_nodes[i], line_key("report", i), text, kVerdictPlace.x, t);
  }
  // (Past 8 lines the count is the problem already.)
  for (size_t i = 0; i < farewell_nodes.size() && i < static_cast<size_t>(kFarewellLines); ++i) {
    const std::string text = farewell_nodes[i]->as_string()->get();
    check.CheckGlyphs(*farewell_nodes[i], line_key("farewell", i), text);
    check.CheckBytes(*farewell_nodes[i], line_key("farewell", i), text);
    check.CheckFits(*farewell_nodes[i], line_key("farewell", i), text, kFarewellPlaces[i].x, t);
  }
  if (node_of[5] != nullptr && node_of[5]->is_string())
    check.CheckFits(*node_of[5], "heading", t.heading, kHeadingPlace.x, t);
  if (node_of[6] != nullptr && node_of[6]->is_string())
    check.CheckFits(*node_of[6], "passed", t.passed, kVerdictPlace.x, t);
  if (node_of[3] != nullptr && node_of[3]->is_string())
    check.CheckFits(*node_of[3], "signature", t.signature, 0, t);
  // A default text that an address given here pushes off the screen.
  const toml::node* const address_node = node_of[0] != nullptr ? node_of[0] : node_of[1];
  if (check.Clean() && address_node != nullptr) {
    if (const std::string problem = TextsLayoutProblem(t); !problem.empty())
      check.Problem(address_node->source(), node_of[0] != nullptr ? "email" : "homepage",
                    "makes a default text too long: " + problem);
  }
  if (check.Clean()) {
    if (const std::string problem = TextsLayoutProblem(t); !problem.empty())
      check.Problem(Position{}, "file", problem);
  }
  out.problems = check.Problems();
  return out;
}

TextsFileRead ReadTextsFile(const std::string& path) {
  TextsFileRead out;
  std::string why;
  const int fd = OpenRegularFile(path, &why);
  if (fd < 0) {
    out.problems.push_back(path + ": texts file cannot be read: " + why);
    return out;
  }
  const auto size = RegularFileSize(path, &why);
  // Checked before the buffer is allocated, so a huge file never costs its size in memory.
  if (!size || *size > static_cast<uint64_t>(kMaxTextsFileBytes)) {
    out.problems.push_back(path + ": a texts file is at most 1 MiB");
    ::close(fd);
    return out;
  }
  std::string bytes(static_cast<size_t>(*size), '\0');
  const int64_t n = ReadAt(fd, 0, bytes.data(), bytes.size(), &why);
  ::close(fd);
  // ReadAt comes up short only at the end of the file, so fewer bytes than the size mean the file
  // was cut in between; -1 fails the same test.
  if (n != static_cast<int64_t>(bytes.size())) {
    out.problems.push_back(path + ": texts file cannot be read: " + (n < 0 ? why : "it shrank while read"));
    return out;
  }
  return ParseTextsFile(path, bytes);
}

std::string WriteTextsFile(const GroupTexts& t) {
  const std::string glyphs =
      "#   Characters: A-Z a-z (the same glyphs) 0-9 space ! , . / : # @ ^ _ < > (< and > blank).\n";
  std::string out =
      "# A group's texts for its intro (introtool pack --texts FILE). Every key may be left out: the intro\n"
      "# then shows its own text. {email} and {homepage} inside any text stand for the two addresses.\n"
      "# Each text must fit the screen at its place; typing costs 56 ms per character that is not a space.\n"
      "# The graphics screens' 8x7 font has no other characters: any other draws as A and is refused.\n"
      "\n"
      "# The contact addresses, put in wherever {email} and {homepage} stand (they hold neither).\n" +
      glyphs;
  out += "email = " + Quoted(t.email) + "\n";
  out += "homepage = " + Quoted(t.homepage) + "\n\n";
  out += "# The orbiting letters: three characters, as they read left to right along the top.\n" + glyphs;
  out += "tag = " + Quoted(t.tag) + "\n\n";
  out +=
      "# Bottom right of the animated screen, its last glyph ending in column 319 (at most 39 "
      "characters).\n" +
      glyphs;
  out += "signature = " + Quoted(t.signature) + "\n\n";
  out +=
      "# The pager, across the middle of the animated screen: 1 to 255 lines of at most 32 characters,\n"
      "# drawn as written (leading spaces place them), each for 128 frames, over and over.\n" +
      glyphs;
  out += "pager = " + QuotedLines(t.pager, 4) + "\n\n";
  out +=
      "# The integrity screen: its typed heading, and \"passed.\" under the bar (at most 36 characters "
      "each).\n" +
      glyphs;
  out += "heading = " + Quoted(t.heading) + "\n";
  out += "passed = " + Quoted(t.passed) + "\n\n";
  out += "# The report when the release was altered: exactly 4 lines of at most 36 characters.\n" + glyphs;
  out += "report = " + QuotedLines({t.report.begin(), t.report.end()}, 4) + "\n\n";
  // Where farewell lines first to last start: "x 17, y 50, 60, 70" (one x: the lines of a group share it).
  const auto starts = [](size_t first, size_t last) {
    std::string out = "x " + std::to_string(kFarewellPlaces[first].x + 8) + ", y ";
    for (size_t i = first; i <= last; ++i)
      out += std::to_string(kFarewellPlaces[i].y) + (i < last ? ", " : "");
    return out;
  };
  out +=
      "# The farewell screen: exactly 8 typed lines, each starting where its first glyph is drawn (none\n"
      "# is centred: leading spaces move a line right). Line 1 starts at " +
      starts(0, 0) + " and fits " + std::to_string(MaxCharsAt(kFarewellPlaces[0].x)) +
      " characters;\n# lines 2-4 start at " + starts(1, 3) + " and lines 5-8 at " + starts(4, 7) +
      ",\n# each fitting " + std::to_string(MaxCharsAt(kFarewellPlaces[1].x)) + " characters.\n" + glyphs;
  out += "farewell = " + QuotedLines({t.farewell.begin(), t.farewell.end()}, 4) + "\n\n";
  out +=
      "# The closing page on the 80x25 text screen: up to 25 rows of up to 79 characters, any character of\n"
      "# code page 437 (box drawing, blocks and shades too) but the four the console acts on: \xE2\x80\xA2 "
      "\xE2\x97\x98 \xE2\x97\x99 \xE2\x99\xAA.\n";
  std::string closing;
  for (const std::string& row : t.closing) closing += Escaped(Cp437ToUtf8(row)) + "\n";
  out += "closing = \"\"\"\n" + closing + "\"\"\"\n";
  return out;
}
