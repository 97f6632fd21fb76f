// The problems of a paper as the language server shows them: the one place
// that asks the paper package for its verdict. Everything else in the
// server sees only Problem.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace local::lsp {

enum class Severity { Error = 1, Warning = 2 };

// One problem of a paper, placed by byte offsets into the checked text.
struct Problem {
  std::string message;  // the check's own text
  std::string rule;     // the rule id, or "" when the check gives none
  std::string hint;     // how to fix it, or ""
  Severity severity = Severity::Error;
  bool placed = false;    // whether start and end are known
  std::size_t start = 0;  // the first byte of the offending tag, attribute, text or byte
  std::size_t end = 0;    // just past it where known, else start
};

// Every problem the check finds in text: the errors, then the warnings.
std::vector<Problem> problemsOf(std::string_view text);

}  // namespace local::lsp
