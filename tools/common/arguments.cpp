#include "common/arguments.h"

#include <algorithm>
#include <cstdio>

namespace {

const OptionSyntax* FindOption(const CommandSyntax& syntax, const std::string& name) {
  for (const OptionSyntax& option : syntax.options) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

}  // namespace

const std::string* ParsedArguments::Value(const std::string& option) const {
  const auto found = values_.find(option);
  return found == values_.end() ? nullptr : &found->second;
}

std::optional<std::string> ParseArguments(const CommandSyntax& syntax, const std::vector<std::string>& args,
                                          ParsedArguments& parsed) {
  parsed = ParsedArguments();
  if (std::find_if(args.begin(), args.end(),
                   [](const std::string& a) { return a == "-h" || a == "--help"; }) != args.end()) {
    parsed.help_ = true;
    return std::nullopt;
  }
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      parsed.operands_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const OptionSyntax* option = FindOption(syntax, name);
    if (option == nullptr) return "unknown option " + name;
    if (parsed.Has(name)) return name + " given twice";
    std::string value;
    if (option->value_name == nullptr) {
      if (equals != std::string::npos) return name + " takes no value";
    } else if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return name + " needs a value (" + option->value_name + ")";
    }
    parsed.values_[name] = value;
  }
  for (const OptionSyntax& option : syntax.options) {
    if (option.required && !parsed.Has(option.name)) {
      return std::string(option.name) + " " + option.value_name + " is required";
    }
  }
  const auto count = static_cast<int>(parsed.operands_.size());
  if (count < syntax.min_operands) return count == 0 ? "no operand given" : "too few operands";
  if (syntax.max_operands >= 0 && count > syntax.max_operands) {
    return "unexpected operand " + parsed.operands_[static_cast<size_t>(syntax.max_operands)];
  }
  return std::nullopt;
}

std::string UsageLine(const CommandSyntax& syntax) {
  return std::string("usage: ") + syntax.program + " " + syntax.synopsis;
}

std::string HelpText(const CommandSyntax& syntax) {
  std::string text = UsageLine(syntax) + "\n\n" + syntax.about + "\n\n";
  std::vector<std::pair<std::string, std::string>> rows;
  for (const OptionSyntax& option : syntax.options) {
    std::string left = option.name;
    if (option.value_name != nullptr) left += std::string(" ") + option.value_name;
    rows.emplace_back(left, std::string(option.help) + (option.required ? " (required)" : ""));
  }
  rows.emplace_back("-h, --help", "show this help and exit");
  size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());
  if (syntax.operands_help != nullptr) text += std::string("operands:\n  ") + syntax.operands_help + "\n\n";
  text += "options:\n";
  for (const auto& row : rows) {
    text += "  " + row.first + std::string(width + 2 - row.first.size(), ' ') + row.second + "\n";
  }
  text += std::string("\nexit status: ") + syntax.exit_status + "\n";
  return text;
}

int UsageError(const CommandSyntax& syntax, const std::string& problem) {
  std::fprintf(stderr, "%s: %s; %s\n", syntax.program, problem.c_str(), UsageLine(syntax).c_str());
  return 2;
}
