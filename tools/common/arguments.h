// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line parser of the tools: options and operands described once, in a table that both
// parses the arguments (through getopt_long, so GNU conventions hold: short options, clusters such as
// -qo DIR, --name=value, unique abbreviations, "--") and writes the --help text, so the two cannot
// disagree.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

struct OptionSyntax {
  const char* name;        // "--out"
  const char* value_name;  // "DIR"; nullptr for an option without a value
  const char* help;        // one line for --help
  bool required = false;
};

struct CommandSyntax {
  const char* program;   // "introtool pack"
  const char* synopsis;  // what follows the program in the usage line
  const char* about;     // a paragraph for --help
  std::vector<OptionSyntax> options;
  const char* operands_help = nullptr;  // "NAME...  the release files", for --help
  int min_operands = 0;
  int max_operands = 0;  // -1: any number
  const char* exit_status = "0 success, 1 failure, 2 bad arguments";
  int usage_status = 2;  // the exit status of a bad command line
};

// The short forms every command shares, for the long options a command has: -o for --out, -q for
// --quiet, -v for --verbose (and -h for --help, which every command has).
inline constexpr struct {
  char letter;
  const char* name;
} kShortOptions[] = {{'o', "--out"}, {'q', "--quiet"}, {'v', "--verbose"}};

class ParsedArguments {
 public:
  bool Has(const std::string& option) const { return values_.count(option) != 0; }
  // The value of an option that takes one, or nullptr when it was not given.
  const std::string* Value(const std::string& option) const;
  const std::vector<std::string>& Operands() const { return operands_; }
  bool HelpAsked() const { return help_; }
  bool Quiet() const { return Has("--quiet"); }
  bool Verbose() const { return Has("--verbose"); }

 private:
  friend std::optional<std::string> ParseArguments(const CommandSyntax&, const std::vector<std::string>&,
                                                   ParsedArguments&, bool);
  std::map<std::string, std::string> values_;
  std::vector<std::string> operands_;
  bool help_ = false;
};

// Fills `parsed`; on a bad argument returns what is wrong with it, as GNU tools word it ("unknown
// option '-x'", "option '--exe' needs a value (EXE)", "option '--out' given twice", "missing operand",
// "extra operand 'b'"). -h or --help anywhere before "--" asks for the help, whatever else is wrong.
// With `quiet_and_verbose`, -q/--quiet and -v/--verbose are taken besides the command's own options.
std::optional<std::string> ParseArguments(const CommandSyntax& syntax, const std::vector<std::string>& args,
                                          ParsedArguments& parsed, bool quiet_and_verbose = false);
// HelpText lists -q and -v too.
std::string HelpText(const CommandSyntax& syntax, bool quiet_and_verbose);

// "usage: PROGRAM SYNOPSIS"
std::string UsageLine(const CommandSyntax& syntax);
// The usage line, the paragraph, every option with its help, the operands and the exit status.
std::string HelpText(const CommandSyntax& syntax);
// The name error lines start with: "introtool" for "introtool pack".
std::string ToolName(const CommandSyntax& syntax);
// Two lines on standard error, as GNU tools write them:
//   introtool: PROBLEM
//   Try 'introtool pack --help' for more information.
// Returns the command's exit status for a bad command line (usage_status).
int UsageError(const CommandSyntax& syntax, const std::string& problem);
