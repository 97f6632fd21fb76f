// Where vesk looks for the configuration file (run.cpp); internal to the
// command package, declared here for its tests.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace command {

// A slash-separated path cleaned lexically: repeated separators collapsed,
// "." and ".." resolved, no trailing "/"; "." for an empty result.
std::string cleanPath(std::string_view path);

// The configuration file: the --config value unchanged when given, else
// remote.json under the home directory (home: the value of HOME, or null
// when it is unset).
support::Result<std::string> configPath(const std::string& config, const char* home);

}  // namespace command
