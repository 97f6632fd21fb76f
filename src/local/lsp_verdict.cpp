// The problems of a paper from its verdict: every error, then the warnings.
#include "local/lsp_verdict.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "local/local.h"
#include "local/lsp_tags.h"
#include "paper/check.h"
#include "support/text.h"
#include "support/unicode.h"

namespace local::lsp {
std::vector<Problem> problemsOf(std::string_view text) {
  std::vector<Problem> problems;
  paper::Verdict verdict = paper::Check(text);
  auto add = [&](paper::Problem& found, Severity severity) {
    Problem problem;
    problem.message = std::move(found.message);
    problem.rule = std::move(found.rule);
    problem.hint = std::move(found.hint);
    problem.severity = severity;
    problem.placed = found.placed;
    problem.start = found.offset;
    problem.end = found.endOffset;
    problems.push_back(std::move(problem));
  };
  for (paper::Problem& error : verdict.errors) add(error, Severity::Error);
  for (paper::Problem& warning : verdict.warnings) add(warning, Severity::Warning);
  return problems;
}

}  // namespace local::lsp
