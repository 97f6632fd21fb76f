// The options half of the command line: the options with their closed
// value sets, and splitting an argument list into flags, options and
// positional arguments.
#include <array>
#include <string_view>

#include "command/rules.h"
#include "paper/paper.h"
#include "read/read.h"
#include "support/text.h"

namespace command {
namespace {

// Rows with empty choices take free text. checkChoices walks the rows from top to bottom, so with
// several bad values the topmost option is the one reported.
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

// Matches the whole name exactly, so an abbreviation such as "--sub" is unknown. The pointer leads
// into the static table and stays valid.
const OptionRule* findOption(std::string_view name) {
  for (const auto& option : optionTable) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Takes the option at args[i] and its value (from "=value", else the next
// argument, which i then moves past) into result.
support::Status takeOption(const std::vector<std::string>& args, std::size_t& i, arguments& result,
                           bool (*known)(std::string_view name)) {
  const std::string& arg = args[i];
  std::size_t equals = arg.find('=');
  // Without "=", equals is npos and substr keeps the whole argument. The view points into args, so
  // it still holds after i moves.
  std::string_view name = std::string_view(arg).substr(0, equals);
  if (name.size() < 2 || !name.starts_with("--")) return usageError("unknown option");
  if (!known(name)) return usageError("unknown option (use --help)");
  std::string value;
  if (equals != std::string::npos) {
    // Only the first "=" splits: "--subject=a=b" gives the value "a=b".
    value = arg.substr(equals + 1);
  } else {
    // A next argument that starts with "--" counts as another option, so such a value must be
    // written with "=".
    if (i + 1 >= args.size() || args[i + 1].starts_with("--")) return usageError("missing option value");
    value = args[++i];
  }
  if (value.empty()) return usageError("option values cannot be empty");
  if (name == "--config") {
    if (!result.config.empty()) return usageError("--config may appear only once");
    result.config = std::move(value);
    return support::Status();
  }
  // operator[] makes an empty list on first sight, so a non-empty one means a repeat. Only --asset
  // may collect several values.
  auto& values = result.options[std::string(name)];
  if (name != "--asset" && !values.empty()) return usageError("option may appear only once");
  values.push_back(std::move(value));
  return support::Status();
}

}  // namespace

support::Error usageError(std::string_view message) { return support::fail(std::string(message)); }

bool knownOption(std::string_view name) { return findOption(name) != nullptr; }

std::span<const OptionRule> optionRules() { return optionTable; }

std::string arguments::get(std::string_view name) const {
  auto it = options.find(std::string(name));
  if (it == options.end() || it->second.empty()) return "";
  return it->second.front();
}

support::Status checkChoices(const arguments& args) {
  for (const auto& option : optionTable) {
    if (option.choices.empty()) continue;
    // get gives just the first value, which is enough because the one repeatable option, --asset,
    // has no closed set.
    std::string value = args.get(option.name);
    if (!value.empty() && !support::inTable(option.choices, value)) {
      return usageError("invalid choice for " + std::string(option.name));
    }
  }
  return support::Status();
}

support::Result<arguments> tokenize(const std::vector<std::string>& args, const Grammar& grammar) {
  if (args.empty()) return usageError("a command is required");

  arguments result;
  bool endOfOptions = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "--" and the flags must be caught before the general dash test, which would pass them to
    // takeOption as options with values.
    if (!endOfOptions && arg == "--") {
      endOfOptions = true;
    } else if (!endOfOptions && (arg == "--help" || arg == "-h")) {
      result.help = true;
    } else if (!endOfOptions && arg == "--version") {
      result.version = true;
    } else if (!endOfOptions && !arg.empty() && arg[0] == '-' && !(grammar.dashIsArgument && arg == "-")) {
      // takeOption may advance i: for "--type paper list" it goes from 0 to 1, the loop steps to 2
      // and "list" becomes the command.
      if (support::Status taken = takeOption(args, i, result, grammar.known); !taken) return std::move(taken).takeError();
    } else if (result.command.empty()) {
      result.command = arg;
    } else {
      result.positionals.push_back(arg);
    }
  }
  return result;
}

}  // namespace command
