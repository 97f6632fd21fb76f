// vesk's command table: one row per command with its syntax and handler;
// internal to the command package.
#pragma once

#include <string_view>

#include "command/command.h"

namespace command {

using frame::arguments;

// Carries out one parsed command; query holds the list filters the command
// line gave. Returns the object to print, or the error to print instead.
using Handler = support::Result<support::Value> (*)(client::Client& client, const arguments& args,
                                                    client::Query& query);

// One command in one row: its syntax and its handler.
struct CommandRule {
  frame::Command syntax;
  Handler run;
};

// The row of the command with this name, or nullptr (execute.cpp).
const CommandRule* findCommand(std::string_view name);

// The syntax of the command with this name, or nullptr: the grammar's view
// of the table (execute.cpp).
const frame::Command* commandSyntax(std::string_view name);

// The paper commands (paper_commands.cpp): each downloads the named
// published paper, checks its digest prefix and parses it before answering.
support::Result<support::Value> readPaper(client::Client& client, const arguments& args, client::Query& query);
support::Result<support::Value> extractPaper(client::Client& client, const arguments& args, client::Query& query);
support::Result<support::Value> paperReferences(client::Client& client, const arguments& args, client::Query& query);

}  // namespace command
