// SPDX-License-Identifier: GPL-3.0-or-later
// A group's texts file (TOML, UTF-8): read with every problem one line naming the file, line, column
// and key, in the order of the file, and written back in the same form (every key, with what each text
// is, where it goes and which characters it takes; nothing a terminal acts on is written raw).
#pragma once

#include <string>
#include <vector>

#include "content/group_texts.h"

struct TextsFileRead {
  GroupTexts texts;                   // the defaults for every key left out
  std::vector<std::string> problems;  // "FILE:LINE:COLUMN: key: what is wrong", one each, file order
};

// Reads the file at `path` (a regular file of at most 1 MiB).
TextsFileRead ReadTextsFile(const std::string& path);
// The same, from the file's bytes (`path` only names it in the problems).
TextsFileRead ParseTextsFile(const std::string& path, const std::string& bytes);

// The texts as a texts file: every key, the closing page in UTF-8.
std::string WriteTextsFile(const GroupTexts& texts);

// A code page 437 code for a character, or -1 when the text screen has none for it.
int Cp437Code(char32_t c);
