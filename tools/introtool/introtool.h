// SPDX-License-Identifier: GPL-3.0-or-later
// introtool's command line: `introtool COMMAND ARGUMENTS...`, `introtool --help`, `introtool --version`
// and `introtool COMMAND --help`, dispatched through one table of commands.
#pragma once

#include <string>
#include <vector>

// Runs introtool with the arguments after the program name; returns the exit status.
int RunIntrotool(const std::vector<std::string>& args);
