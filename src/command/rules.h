// The command line's rules: one row per command and one per option that
// takes a value, and what the rows name; internal to the command package.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "command/command.h"

namespace command {

// Carries out one parsed command; query holds the list filters the command
// line gave. Returns the object to print, or the error to print instead.
using Handler = support::Result<support::Value> (*)(client::Client& client, const arguments& args,
                                                    client::Query& query);

// One command in one row: its syntax (the options it accepts besides
// --config, and whether it takes exactly one positional argument or none) and
// its handler.
struct CommandRule {
  std::string_view name;
  std::array<std::string_view, 3> options;
  std::size_t positionals;
  Handler run;
};

// An option that takes a value, with its closed set of values (empty: free
// text), each set taken from the package that owns it.
struct OptionRule {
  std::string_view name;
  std::span<const std::string_view> choices;
};

// Every option that takes a value (options.cpp). Exported for the tests,
// which hold the help text to these rows.
std::span<const OptionRule> optionRules();
// Every refusal of a command line (options.cpp).
support::Error usageError(std::string_view message);
// Whether vesk has an option of this name (options.cpp).
bool knownOption(std::string_view name);

// The row of the command with this name, or nullptr (execute.cpp).
const CommandRule* findCommand(std::string_view name);

// The local paper commands (paper_commands.cpp): each downloads the named
// published paper, checks its digest prefix and parses it before answering.
support::Result<support::Value> readPaper(client::Client& client, const arguments& args, client::Query& query);
support::Result<support::Value> extractPaper(client::Client& client, const arguments& args, client::Query& query);
support::Result<support::Value> paperReferences(client::Client& client, const arguments& args, client::Query& query);

}  // namespace command
