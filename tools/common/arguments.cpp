// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/arguments.h"

#include <getopt.h>

#include <algorithm>
#include <cstdio>

namespace {

// Parses a command line and writes its help from one CommandSyntax table. TakenOptions builds the
// option list for both jobs, and an option's index in that list identifies it during a parse: long
// options come back as kLongValue + i, above any character code, and letters are mapped back
// through ShortLetter. ParseArguments collects values, operands and the first problem, which a
// caller can hand to UsageError. getopt_long keeps its state in globals, so parses must not run at
// the same time.
constexpr int kLongValue = 256;  // getopt_long's value for long option i is kLongValue + i

// The options a parse takes: the command's own, then -q and -v when asked for, then -h.
std::vector<OptionSyntax> TakenOptions(const CommandSyntax& syntax, bool quiet_and_verbose) {
  std::vector<OptionSyntax> options = syntax.options;
  if (quiet_and_verbose) {
    options.push_back(
        {"--quiet", nullptr, "write nothing on standard output (errors still on standard error)"});
    options.push_back({"--verbose", nullptr, "also say on standard error what is being done"});
  }
  options.push_back({"--help", nullptr, "show this help and exit"});
  return options;
}

// Returns 0 for an option that has only a long form.
char ShortLetter(const std::string& name) {
  if (name == "--help") return 'h';
  for (const auto& short_option : kShortOptions) {
    if (name == short_option.name) return short_option.letter;
  }
  return 0;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

// The pointer leads into the map, so it lasts only until `parsed` is filled again or destroyed. An
// option without a value yields an empty string when given, not nullptr.
const std::string* ParsedArguments::Value(const std::string& option) const {
  const auto found = values_.find(option);
  return found == values_.end() ? nullptr : &found->second;
}

// Works in two stages: the getopt loop gathers everything, then required options and operand
// counts are checked. `parsed` is emptied first, so nothing survives from an earlier parse, but
// after a problem it may be partly filled.
std::optional<std::string> ParseArguments(const CommandSyntax& syntax, const std::vector<std::string>& args,
                                          ParsedArguments& parsed, bool quiet_and_verbose) {
  parsed = ParsedArguments();
  const std::vector<OptionSyntax> options = TakenOptions(syntax, quiet_and_verbose);
  // "-" first: operands come back in order (so POSIXLY_CORRECT changes nothing); ":" next: a missing
  // value is told apart from an unknown option, and getopt itself prints nothing.
  std::string letters = "-:";
  std::vector<option> table;
  for (size_t i = 0; i < options.size(); ++i) {
    const int has_arg = options[i].value_name == nullptr ? no_argument : required_argument;
    // getopt_long wants names without dashes, so + 2 steps over "--"; every name in the table must
    // begin with it.
    table.push_back({options[i].name + 2, has_arg, nullptr, kLongValue + static_cast<int>(i)});
    if (const char letter = ShortLetter(options[i].name)) {
      letters += letter;
      // A colon after a letter marks a required value: --out DIR and --help together give "-:o:h".
      if (has_arg == required_argument) letters += ':';
    }
  }
  table.push_back({nullptr, 0, nullptr, 0});
  const auto index_of_letter = [&](int letter) -> int {
    // Options without a letter also yield 0 from ShortLetter, so a search for 0 would wrongly find
    // the first of them.
    if (letter == 0) return -1;
    for (size_t i = 0; i < options.size(); ++i) {
      if (ShortLetter(options[i].name) == letter) return static_cast<int>(i);
    }
    return -1;
  };

  std::vector<std::string> words;
  words.reserve(args.size() + 1);
  words.emplace_back(syntax.program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  // Pointers are taken only once `words` is complete, since growing the vector could move the
  // strings. getopt_long skips argv[0], which is why the program name was put there.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  std::optional<std::string> problem;
  const auto note = [&problem](std::string what) {
    // Only the first problem is kept, but scanning goes on so that a later --help is still seen.
    if (!problem) problem = std::move(what);
  };
  optind = 0;  // glibc: start afresh (the tools may parse more than once in a process)
  opterr = 0;
  int got = 0;
  while ((got = getopt_long(argc, argv.data(), letters.c_str(), table.data(), nullptr)) != -1) {
    // 1 is the code for an operand when the option letters begin with "-".
    if (got == 1) {
      parsed.operands_.emplace_back(optarg);
      continue;
    }
    if (got == '?' || got == ':') {
      const std::string word = argv[optind - 1];
      // optopt holds kLongValue + i for a known long option used wrongly, the letter for a short
      // one, and 0 for a long name that is unknown or ambiguous.
      const int which = optopt >= kLongValue ? optopt - kLongValue : index_of_letter(optopt);
      if (got == ':' && which >= 0) {
        // Names the option in the form typed, -o or --out; an abbreviated long name is shown in
        // full.
        const std::string shown = word.starts_with("--") ? std::string(options[which].name)
                                                         : std::string("-") + static_cast<char>(optopt);
        note("option " + Quoted(shown) + " needs a value (" + options[which].value_name + ")");
      } else if (which >= 0) {
        note("option " + Quoted(options[which].name) + " takes no value");
      } else if (optopt != 0) {
        note("unknown option " + Quoted(std::string("-") + static_cast<char>(optopt)));
      } else {
        // Drops an attached value, so "--ou=x" is looked up and reported as "--ou".
        const std::string name = word.substr(0, word.find('='));
        std::string matches;
        for (const OptionSyntax& option : options) {
          if (std::string(option.name).starts_with(name)) matches += " " + Quoted(option.name);
        }
        // Each match adds one leading space and option names contain none, so the spaces count the
        // matches. Two or more mean an ambiguous abbreviation.
        note(std::count(matches.begin(), matches.end(), ' ') > 1
                 ? "option " + Quoted(name) + " is ambiguous; possibilities:" + matches
                 : "unknown option " + Quoted(name));
      }
      continue;
    }
    const int which = got >= kLongValue ? got - kLongValue : index_of_letter(got);
    if (which < 0) continue;
    const std::string name = options[static_cast<size_t>(which)].name;
    if (name == "--help") {
      // Kept apart from values_, so asking for help twice is not reported as a repeated option.
      parsed.help_ = true;
      continue;
    }
    if (parsed.Has(name)) {
      note("option " + Quoted(name) + " given twice");
      continue;
    }
    // optarg is null for an option without a value; storing "" still lets Has find it.
    parsed.values_[name] = optarg != nullptr ? optarg : "";
  }
  // Scanning stops at "--", and the words after it are collected here as operands, even those that
  // start with a dash.
  for (int i = optind; i < argc; ++i) parsed.operands_.emplace_back(argv[i]);
  optind = 0;
  // Help is tested before the problem and before the checks below, so it also wins over a missing
  // required option.
  if (parsed.help_) return std::nullopt;
  if (problem) return problem;

  for (const OptionSyntax& option : syntax.options) {
    if (option.required && !parsed.Has(option.name)) {
      return "option " + Quoted(std::string(option.name) + " " + option.value_name) + " is required";
    }
  }
  const auto count = static_cast<int>(parsed.operands_.size());
  if (count < syntax.min_operands) {
    return count == 0 ? std::string("missing operand")
                      : "missing operand after " + Quoted(parsed.operands_.back());
  }
  if (syntax.max_operands >= 0 && count > syntax.max_operands) {
    // Operands count from 0, so this index is the first one too many: with a maximum of 1, "a b"
    // reports 'b'.
    return "extra operand " + Quoted(parsed.operands_[static_cast<size_t>(syntax.max_operands)]);
  }
  return std::nullopt;
}

std::string UsageLine(const CommandSyntax& syntax) {
  return std::string("usage: ") + syntax.program + " " + syntax.synopsis;
}

std::string HelpText(const CommandSyntax& syntax, bool quiet_and_verbose) {
  std::string text = UsageLine(syntax) + "\n\n" + syntax.about + "\n\n";
  std::vector<std::pair<std::string, std::string>> rows;
  for (const OptionSyntax& option : TakenOptions(syntax, quiet_and_verbose)) {
    const char letter = ShortLetter(option.name);
    // The four spaces take the room of "-o, ", which lines up the long names.
    std::string left =
        letter != 0 ? std::string("-") + letter + ", " + option.name : "    " + std::string(option.name);
    if (option.value_name != nullptr) left += std::string(" ") + option.value_name;
    rows.emplace_back(left, std::string(option.help) + (option.required ? " (required)" : ""));
  }
  size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());
  if (syntax.operands_help != nullptr) text += std::string("operands:\n  ") + syntax.operands_help + "\n\n";
  text += "options:\n";
  for (const auto& row : rows) {
    // Pads to the longest left column plus two. As `width` is the maximum, the subtraction cannot
    // go below 2.
    text += "  " + row.first + std::string(width + 2 - row.first.size(), ' ') + row.second + "\n";
  }
  text += std::string("\nexit status: ") + syntax.exit_status + "\n";
  return text;
}

std::string HelpText(const CommandSyntax& syntax) { return HelpText(syntax, false); }

std::string ToolName(const CommandSyntax& syntax) {
  const std::string program = syntax.program;
  // Without a space find returns npos, and substr then keeps the whole name.
  return program.substr(0, program.find(' '));
}

int UsageError(const CommandSyntax& syntax, const std::string& problem) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", ToolName(syntax).c_str(),
               problem.c_str(), syntax.program);
  return syntax.usage_status;
}
