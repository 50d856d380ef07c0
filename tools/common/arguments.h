// The command-line parser of the tools: options and operands described once, in a table that both
// parses the arguments and writes the --help text, so the two cannot disagree.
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
};

class ParsedArguments {
 public:
  bool Has(const std::string& option) const { return values_.count(option) != 0; }
  // The value of an option that takes one, or nullptr when it was not given.
  const std::string* Value(const std::string& option) const;
  const std::vector<std::string>& Operands() const { return operands_; }
  bool HelpAsked() const { return help_; }

 private:
  friend std::optional<std::string> ParseArguments(const CommandSyntax&, const std::vector<std::string>&,
                                                   ParsedArguments&);
  std::map<std::string, std::string> values_;
  std::vector<std::string> operands_;
  bool help_ = false;
};

// Fills `parsed`; on a bad argument returns what is wrong with it (an unknown option, a missing value,
// an option given twice, a missing required option, too few or too many operands). "--name=value" and
// "--name value" are the same; "--" ends the options; -h or --help anywhere asks for the help.
std::optional<std::string> ParseArguments(const CommandSyntax& syntax, const std::vector<std::string>& args,
                                          ParsedArguments& parsed);

// "usage: PROGRAM SYNOPSIS"
std::string UsageLine(const CommandSyntax& syntax);
// The usage line, the paragraph, every option with its help, the operands and the exit status.
std::string HelpText(const CommandSyntax& syntax);
// One line on standard error, "PROGRAM: PROBLEM; usage: PROGRAM SYNOPSIS"; returns 2, the exit status
// of bad arguments.
int UsageError(const CommandSyntax& syntax, const std::string& problem);
