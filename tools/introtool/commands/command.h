// SPDX-License-Identifier: GPL-3.0-or-later
// An introtool command: its name, a line for the command list, its command line (which parses the
// arguments and writes its --help) and what it does with them. Each command lives in its own file.
#pragma once

#include <string>

#include "common/arguments.h"

struct Command {
  const char* name;
  const char* summary;
  const CommandSyntax& syntax;
  // Runs with parsed arguments (standard output set aside with --quiet); returns the exit status.
  int (*run)(const ParsedArguments& arguments);
};

extern const Command kPackCommand;
extern const Command kConvertCommand;
extern const Command kInspectCommand;
extern const Command kVerifyCommand;
extern const Command kRecordCommand;
extern const Command kTextsCommand;
extern const Command kInitCommand;

// One error line on standard error: "introtool: LINE".
void Problem(const std::string& line);
