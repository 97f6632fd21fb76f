// Pieces of Run that are tested on their own.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"
#include "support/value.h"

namespace command {

// The exit status after a result object was printed: 1 when it holds the
// boolean false under "valid", else 0.
int resultStatus(const support::Value& result);

// A slash-separated path cleaned lexically: repeated separators collapsed,
// "." and ".." resolved, no trailing "/"; "." for an empty result.
std::string cleanPath(std::string_view path);

// The configuration file: the --config value unchanged when given, else
// remote.json under the home directory (home: the value of HOME, or null
// when it is unset).
support::Result<std::string> configPath(const std::string& config, const char* home);

}  // namespace command
