#include <algorithm>
#include <array>
#include <string_view>

#include "command/internal.h"
#include "paper/paper.h"
#include "read/read.h"
#include "support/text.h"

namespace command {
namespace {

constexpr std::array<OptionRule, 11> optionTable{{
    {"--config", {}},
    {"--type", paper::paperTypes},
    {"--cadence", paper::cadenceNames},
    {"--subject", {}},
    {"--level", vesk::read::levelNames},
    {"--section", paper::sectionNames},
    {"--format", vesk::read::extractFormats},
    {"--strength", paper::citationStrengths},
    {"--file", {}},
    {"--publication", {}},
    {"--asset", {}},
}};

// The cross-option rules, checked in this order.
struct CrossRule {
  bool (*broken)(const arguments&);
  std::string_view message;
};

constexpr std::array<CrossRule, 5> crossRules{{
    {[](const arguments& a) { return !a.get("--section").empty() && !a.get("--level").empty(); },
     "--section and --level are mutually exclusive"},
    {[](const arguments& a) { return a.command == "extract" && a.get("--section").empty(); },
     "extract requires --section"},
    {[](const arguments& a) { return (a.command == "check" || a.command == "publish") && a.get("--file").empty(); },
     "check and publish require --file with a final HTML file"},
    {[](const arguments& a) {
       return a.command == "upload" && (a.get("--publication").empty() || a.get("--asset").empty());
     },
     "upload requires --publication and --asset"},
    {[](const arguments& a) { return a.command == "search" && a.positionals.front().empty(); },
     "search query cannot be empty"},
}};

const OptionRule* findOption(std::string_view name) {
  for (const auto& option : optionTable) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Every refusal of a command line.
support::Error usageError(std::string_view message) { return support::fail(std::string(message)); }

// Takes the option at args[i] and its value (from "=value", else the next
// argument, which i then moves past) into result.
support::Status takeOption(const std::vector<std::string>& args, std::size_t& i, arguments& result) {
  const std::string& arg = args[i];
  std::size_t equals = arg.find('=');
  std::string_view name = std::string_view(arg).substr(0, equals);
  if (name.size() < 2 || !name.starts_with("--")) return usageError("unknown option");
  if (findOption(name) == nullptr) return usageError("unknown option (use --help)");
  std::string value;
  if (equals != std::string::npos) {
    value = arg.substr(equals + 1);
  } else {
    if (i + 1 >= args.size() || args[i + 1].starts_with("--")) return usageError("missing option value");
    value = args[++i];
  }
  if (value.empty()) return usageError("option values cannot be empty");
  if (name == "--config") {
    if (!result.config.empty()) return usageError("--config may appear only once");
    result.config = std::move(value);
    return support::Status();
  }
  auto& values = result.options[std::string(name)];
  if (name != "--asset" && !values.empty()) return usageError("option may appear only once");
  values.push_back(std::move(value));
  return support::Status();
}

// The checks of a whole command line once it is split: the command, its
// options, its positional arguments, the closed choices, then the rules
// between options.
support::Status checkCommand(const arguments& result) {
  const CommandRule* command = findCommand(result.command);
  if (command == nullptr) return usageError("unknown or missing command (use --help)");
  for (const auto& [name, values] : result.options) {
    if (std::find(command->options.begin(), command->options.end(), name) == command->options.end()) {
      return usageError("option is not supported by this command");
    }
  }
  if (result.positionals.size() != command->positionals) {
    return usageError("incorrect number of arguments (use --help)");
  }
  for (const auto& option : optionTable) {
    if (option.choices.empty()) continue;
    std::string value = result.get(option.name);
    if (!value.empty() && !support::inTable(option.choices, value)) {
      return usageError("invalid choice for " + std::string(option.name));
    }
  }
  for (const auto& rule : crossRules) {
    if (rule.broken(result)) return usageError(rule.message);
  }
  return support::Status();
}

}  // namespace

std::span<const OptionRule> optionRules() { return optionTable; }

std::string arguments::get(std::string_view name) const {
  auto it = options.find(std::string(name));
  if (it == options.end() || it->second.empty()) return "";
  return it->second.front();
}

support::Result<arguments> parse(const std::vector<std::string>& args) {
  if (args.empty()) return usageError("a command is required");

  arguments result;
  bool endOfOptions = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!endOfOptions && arg == "--") {
      endOfOptions = true;
    } else if (!endOfOptions && (arg == "--help" || arg == "-h")) {
      result.help = true;
    } else if (!endOfOptions && arg == "--version") {
      result.version = true;
    } else if (!endOfOptions && !arg.empty() && arg[0] == '-') {
      if (support::Status taken = takeOption(args, i, result); !taken) return std::move(taken).takeError();
    } else if (result.command.empty()) {
      result.command = arg;
    } else {
      result.positionals.push_back(arg);
    }
  }

  if (result.help || result.version) return result;
  if (support::Status checked = checkCommand(result); !checked) return std::move(checked).takeError();
  return result;
}

}  // namespace command
