// The valid papers the reading harness edits (generated from the test
// fixtures at configure time).
#pragma once

#include <string_view>

namespace fuzz {

extern const std::string_view templatePaper;
extern const std::string_view legacyPaper;

}  // namespace fuzz
