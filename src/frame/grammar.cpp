// The command line: splitting an argument list into flags, options and
// positional arguments, and the checks of a command against its program's
// grammar.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "frame/frame.h"
#include "support/text.h"

namespace frame {
namespace {

// Looks a long name up with its leading "--" still on it, since takeOption passes the argument's
// text up to any "=". Both callers test the result for null.
const Option* findOption(std::string_view name, const Grammar& grammar) {
  return support::findByName(grammar.options, name);
}

const Option* findShortOption(std::string_view name, const Grammar& grammar) {
  for (const Option& option : grammar.options) {
    // An empty short name means the option has none, so it must not match.
    if (!option.shortName.empty() && option.shortName == name) return &option;
  }
  return nullptr;
}

// Takes the option at args[i] and its value (from "=value", else the next
// argument, which i then moves past) into result. A short name takes its
// value from the next argument only.
support::Status takeOption(const std::vector<std::string>& args, std::size_t& i, arguments& result,
                           const Grammar& grammar) {
  const std::string& arg = args[i];
  // The short form is tried on the whole argument, so "-x=5" does not match a short name "-x"; it
  // then fails below for lacking "--".
  const Option* option = findShortOption(arg, grammar);
  std::size_t equals = option ? std::string::npos : arg.find('=');
  // Both spellings end up under one key, the option's long name. The view points into the grammar
  // or into args[i] as it was on entry, so it stays right after i moves on.
  std::string_view name = option ? option->name : std::string_view(arg).substr(0, equals);
  if (!option) {
    if (name.size() < 2 || !name.starts_with("--")) return support::fail("unknown option");
    option = findOption(name, grammar);
    if (option == nullptr) return support::fail("unknown option (use --help)");
  }
  std::string value;
  if (option->use == Use::Flag) {
    // A flag takes no value, so even "--name=" with nothing after the sign is refused.
    if (equals != std::string::npos) return support::fail("unknown option");
  } else if (equals != std::string::npos) {
    value = arg.substr(equals + 1);
  } else {
    // A following argument that starts with "--" counts as the next option, not as a value. A
    // single dash is let through, and a value that does start with "--" can still be given as
    // "--name=--value".
    if (i + 1 >= args.size() || args[i + 1].starts_with("--")) return support::fail("missing option value");
    value = args[++i];
  }
  if (value.empty() && option->use != Use::Flag) return support::fail("option values cannot be empty");
  // The lookup creates the entry, and a non-empty list then means the option was seen before.
  // Flags store one empty string, so a repeated flag is caught too.
  auto& values = result.options[std::string(name)];
  if (!values.empty()) {
    if (option->use == Use::Global) return support::fail(std::string(name) + " may appear only once");
    if (option->use != Use::Many) return support::fail("option may appear only once");
  }
  values.push_back(std::move(value));
  return support::Status();
}

}  // namespace

// Gives the first value stored. A flag that was given and an option that was not both yield an
// empty string; has tells them apart.
std::string arguments::get(std::string_view name) const {
  auto it = options.find(std::string(name));
  if (it == options.end() || it->second.empty()) return "";
  return it->second.front();
}

bool arguments::has(std::string_view name) const { return options.find(std::string(name)) != options.end(); }

// Sorts the arguments in one pass: the first one that is not an option becomes the command, later
// ones positionals. Options may stand before or after the command. Only the form of options is
// checked here; checkCommand decides whether they suit the command.
support::Result<arguments> tokenize(const std::vector<std::string>& args, const Grammar& grammar) {
  if (args.empty()) return support::fail("a command is required");

  arguments result;
  bool endOfOptions = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!endOfOptions && arg == "--") {
      // From here on everything is taken literally: "run -- --x" gives the command "run" and the
      // positional "--x". A second "--" is a positional as well.
      endOfOptions = true;
    } else if (!endOfOptions && (arg == "--help" || arg == "-h")) {
      // Scanning goes on, so a malformed option later in the list still makes the call fail.
      result.help = true;
    } else if (!endOfOptions && arg == "--version") {
      result.version = true;
    } else if (!endOfOptions && !arg.empty() && arg[0] == '-' && !(grammar.dashIsArgument && arg == "-")) {
      if (support::Status taken = takeOption(args, i, result, grammar); !taken) return std::move(taken).takeError();
    } else if (result.command.empty()) {
      result.command = arg;
    } else {
      result.positionals.push_back(arg);
    }
  }
  return result;
}

support::Status checkChoices(const arguments& args, const Grammar& grammar) {
  for (const Option& option : grammar.options) {
    if (option.choices.empty()) continue;
    // An entry tied to a command restricts the value for that command alone.
    if (!option.command.empty() && option.command != args.command) continue;
    std::string value = args.get(option.name);
    // An option that was not given reads as empty and passes.
    if (!value.empty() && !support::inTable(option.choices, value)) {
      return support::fail("invalid choice for " + std::string(option.name));
    }
  }
  return support::Status();
}

support::Status checkCommand(const arguments& args, const Grammar& grammar) {
  const Command* command = grammar.command(args.command);
  if (command == nullptr) return support::fail("unknown or missing command (use --help)");
  for (const auto& [name, values] : args.options) {
    const Option* option = findOption(name, grammar);
    // Global options are accepted by every command without being in its list.
    if (option != nullptr && option->use == Use::Global) continue;
    if (std::find(command->options.begin(), command->options.end(), name) == command->options.end()) {
      return support::fail("option is not supported by this command");
    }
  }
  // The command's number is a minimum for AtLeast and an exact count otherwise: with 2, three
  // positionals pass only under AtLeast.
  const bool countFits = command->arity == Arity::AtLeast ? args.positionals.size() >= command->positionals
                                                          : args.positionals.size() == command->positionals;
  if (!countFits) {
    return support::fail("incorrect number of arguments (use --help)");
  }
  if (support::Status s = checkChoices(args, grammar); !s) return s;
  // The rule runs last, so it sees arguments whose options, count and choices have already passed.
  if (command->rule != nullptr && command->rule->broken(args)) return support::fail(std::string(command->rule->message));
  return support::Status();
}

support::Result<arguments> parse(const std::vector<std::string>& args, const Grammar& grammar) {
  auto result = tokenize(args, grammar);
  // Help and version requests skip the command checks, so "--help" works without a command.
  if (!result || result->help || result->version) return result;
  if (support::Status checked = checkCommand(*result, grammar); !checked) return std::move(checked).takeError();
  return result;
}

}  // namespace frame
