/*
 * Decides whether a command line is acceptable before it is carried out. parse splits the
 * arguments with tokenize, then hands the result to checkCommand, which stops at the first failure
 * and returns its usage message. The order of the checks matters, because later ones rely on what
 * earlier ones established.
 */
#include <algorithm>
#include <array>
#include <string_view>

#include "command/rules.h"
#include "support/text.h"

namespace command {
namespace {

// The cross-option rules, checked in this order.
struct CrossRule {
  bool (*broken)(const arguments&);
  std::string_view message;
};

// The search rule calls front(), which needs a non-empty list, so these rules must run after the
// number of positional arguments is checked.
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
  // "read x --level=bad --section=title" is refused for the bad choice, not for combining the two
  // options.
  if (support::Status s = checkChoices(result); !s) return s;
  for (const auto& rule : crossRules) {
    if (rule.broken(result)) return usageError(rule.message);
  }
  return support::Status();
}

}  // namespace

support::Result<arguments> parse(const std::vector<std::string>& args) {
  auto result = tokenize(args, Grammar{.known = knownOption, .dashIsArgument = false});
  // With help or version the command is not checked, so "nonsense --help" is accepted; an unknown
  // option beside --help still fails in tokenize.
  if (!result || result->help || result->version) return result;
  if (support::Status checked = checkCommand(*result); !checked) return std::move(checked).takeError();
  return result;
}

}  // namespace command
