// SPDX-License-Identifier: GPL-3.0-or-later
// introtool texts: the texts a program file carries, written as a texts file (the intro's own when the
// file carries none), so that a group starts from the texts of a release it has.
#include <cstdio>
#include <string>

#include "introtool/commands/command.h"
#include "introtool/texts_file.h"
#include "introtool/trailer_view.h"

namespace {

const CommandSyntax kSyntax = {
    "introtool texts",
    "PROGRAM",
    "Prints the texts of the program file PROGRAM as a texts file (TOML, UTF-8) on standard output: the\n"
    "texts it was packed with, or the intro's own when it carries none. Edit it and pack it with\n"
    "`introtool pack --texts FILE`.",
    {},
    "PROGRAM  the program file",
    1,
    1,
    "0 printed, 1 the file cannot be read or its texts block is damaged, 2 bad arguments",
};

int RunTexts(const ParsedArguments& arguments) {
  const std::string& file = arguments.Operands()[0];
  std::string error;
  const auto view = ReadTrailerView(file, &error);
  if (!view) {
    Problem(error);
    return 1;
  }
  const auto texts = ReadProgramTexts(file, *view, &error);
  if (!error.empty()) {
    Problem(file + ": " + error);
    return 1;
  }
  std::fputs(WriteTextsFile(texts ? *texts : DefaultGroupTexts()).c_str(), stdout);
  return 0;
}

}  // namespace

const Command kTextsCommand = {"texts", "print a program file's texts as a texts file to edit", kSyntax,
                               RunTexts};
