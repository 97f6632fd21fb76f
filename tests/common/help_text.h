// The one reader of a program's help text in the unit tests: the values it
// lists for each option with a closed set of values, held to the option
// table the program parses with.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/frame.h"

namespace testutil {

// The values the help text lists for option, as "--option a|b|c" or as
// "--option NAME" with a line "NAME: a, b, c", sorted; empty when it lists
// none. With a command, the first mention on or after the command's line
// ("  COMMAND ") counts.
inline std::vector<std::string> helpChoices(const std::string& help, std::string_view option,
                                            std::string_view command = {}) {
  const std::string marker = std::string(option) + " ";
  std::size_t commandLine = 0;
  if (!command.empty()) {
    commandLine = help.find("\n  " + std::string(command) + " ");
    if (commandLine == std::string::npos) return {};
  }
  const std::size_t at = help.find(marker, commandLine);
  if (at == std::string::npos) return {};
  std::size_t start = at + marker.size();
  std::size_t end = help.find_first_of(" ]\n", start);
  std::string word = help.substr(start, end - start);
  std::string separator = "|";
  if (!word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    const std::size_t line = help.find("\n" + word + ": ");
    if (line == std::string::npos) return {};
    start = line + word.size() + 3;
    word = help.substr(start, help.find('\n', start) - start);
    separator = ", ";
  }
  std::vector<std::string> values;
  for (std::size_t from = 0;;) {
    const std::size_t next = word.find(separator, from);
    values.push_back(word.substr(from, next == std::string::npos ? next : next - from));
    if (next == std::string::npos) break;
    from = next + separator.size();
  }
  std::sort(values.begin(), values.end());
  return values;
}

// Expects the help text to list, for every option of the table with a closed
// set of values, exactly those values; returns how many such options there are.
inline std::size_t closedOptionsAgreeWithHelp(const std::string& help, std::span<const frame::Option> options) {
  std::size_t closed = 0;
  for (const frame::Option& option : options) {
    if (option.choices.empty()) continue;
    ++closed;
    std::vector<std::string> table(option.choices.begin(), option.choices.end());
    std::sort(table.begin(), table.end());
    EXPECT_EQ(helpChoices(help, option.name, option.command), table) << option.name << ' ' << option.command;
  }
  return closed;
}

}  // namespace testutil
