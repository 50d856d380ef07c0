#include "introtool/introtool.h"

#include <cstdio>
#include <string>

#include "introtool/commands/command.h"

#ifndef INTRO_VERSION
#error "INTRO_VERSION comes from the project's version in CMake"
#endif

namespace {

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
    text += "  " + name + std::string(10 - name.size(), ' ') + command->summary + "\n";
  }
  text +=
      "\n`introtool COMMAND --help` lists the command's options.\n\noptions:\n"
      "  -h, --help  show this help and exit\n"
      "  --version   show the version and exit\n";
  std::fputs(text.c_str(), stdout);
}

int TopUsageError(const std::string& problem) {
  std::string names;
  for (const Command* command : kCommands) names += std::string(names.empty() ? "" : ", ") + command->name;
  std::fprintf(stderr, "introtool: %s (commands: %s); %s\n", problem.c_str(), names.c_str(), kUsage);
  return 2;
}

}  // namespace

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
    if (const auto problem = ParseArguments(command->syntax, {args.begin() + 1, args.end()}, parsed)) {
      return UsageError(command->syntax, *problem);
    }
    if (parsed.HelpAsked()) {
      std::fputs(HelpText(command->syntax).c_str(), stdout);
      return 0;
    }
    const int status = command->run(parsed);
    std::fflush(stdout);
    return status;
  }
  return TopUsageError(first.starts_with("-") ? "unknown option " + first : "unknown command " + first);
}
