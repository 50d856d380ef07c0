// SPDX-License-Identifier: GPL-3.0-or-later
#include "introtool/introtool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "introtool/commands/command.h"

#ifndef INTRO_VERSION
#error "INTRO_VERSION comes from the project's version in CMake"
#endif

namespace {

// Turns the arguments into one command's run. RunIntrotool answers the top-level --help and
// --version itself; otherwise it looks the first argument up in kCommands, parses the rest against
// that command's syntax and returns what its run function returns. PrintHelp walks the same table,
// so an entry added here is both dispatched and listed. Under --quiet a QuietOutput holds standard
// output on /dev/null during the run, while standard error stays as it was.
const Command* const kCommands[] = {&kInitCommand,   &kPackCommand,  &kConvertCommand, &kInspectCommand,
                                    &kVerifyCommand, &kTextsCommand, &kRecordCommand};

constexpr const char* kUsage =
    "usage: introtool COMMAND [ARGUMENTS...] | introtool COMMAND --help | introtool --help | introtool "
    "--version";

void PrintHelp() {
  std::string text =
      std::string(kUsage) +
      "\n\nPacks the intro with a release's files and pictures into one program file, and looks "
      "into,\nchecks and records program files.\n\ncommands:\n";
  for (const Command* command : kCommands) {
    const std::string name = command->name;
    // Pads the name to ten columns: "pack" gets six spaces. A command name may have at most 10
    // characters; a longer one would wrap the unsigned difference and make the string constructor
    // throw.
    text += "  " + name + std::string(10 - name.size(), ' ') + command->summary + "\n";
  }
  text +=
      "\n`introtool COMMAND --help` lists the command's options; every command takes -q/--quiet\n"
      "(nothing on standard output) and -v/--verbose.\n\noptions:\n"
      "  -h, --help  show this help and exit\n"
      "  --version   show the version and exit\n";
  std::fputs(text.c_str(), stdout);
}

int TopUsageError(const std::string& problem) {
  std::fprintf(stderr, "introtool: %s\nTry 'introtool --help' for more information.\n", problem.c_str());
  return 2;
}

// Standard output set aside (to /dev/null) while it lives, for --quiet.
class QuietOutput {
 public:
  QuietOutput() {
    // Text already buffered belongs to the real output, so it is flushed before the descriptor is
    // switched.
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, STDOUT_FILENO);
      ::close(null);
    }
  }
  ~QuietOutput() {
    // What the command left in the buffer must go to /dev/null too, so this flush comes before the
    // old descriptor is put back.
    std::fflush(stdout);
    if (saved_ >= 0) {
      ::dup2(saved_, STDOUT_FILENO);
      ::close(saved_);
    }
  }
  QuietOutput(const QuietOutput&) = delete;
  QuietOutput& operator=(const QuietOutput&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

void Problem(const std::string& line) { std::fprintf(stderr, "introtool: %s\n", line.c_str()); }

int RunIntrotool(const std::vector<std::string>& args) {
  if (args.empty()) return TopUsageError("no command given");
  const std::string& first = args[0];
  if (first == "-h" || first == "--help") {
    PrintHelp();
    return 0;
  }
  if (first == "--version") {
    std::printf("introtool %s\n", INTRO_VERSION);
    return 0;
  }
  for (const Command* command : kCommands) {
    if (first != command->name) continue;
    ParsedArguments parsed;
    if (const auto problem = ParseArguments(command->syntax, {args.begin() + 1, args.end()}, parsed, true)) {
      return UsageError(command->syntax, *problem);
    }
    // Help comes before the clash of --quiet and --verbose is looked at, so asking for both along
    // with --help still prints the help.
    if (parsed.HelpAsked()) {
      std::fputs(HelpText(command->syntax, true).c_str(), stdout);
      return 0;
    }
    if (parsed.Quiet() && parsed.Verbose()) {
      return UsageError(command->syntax, "give one of --quiet and --verbose");
    }
    int status = 0;
    if (parsed.Quiet()) {
      const QuietOutput quiet;
      status = command->run(parsed);
    } else {
      status = command->run(parsed);
    }
    std::fflush(stdout);
    return status;
  }
  // Only the part before '=' is named: "--colour=red" is reported as '--colour'. Without '=' find
  // gives npos and substr keeps the whole argument.
  return TopUsageError(first.starts_with("-") ? "unknown option '" + first.substr(0, first.find('=')) + "'"
                                              : "unknown command '" + first + "'");
}
