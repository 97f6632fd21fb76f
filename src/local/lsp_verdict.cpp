// The verdict of the paper check, as the language server shows it: each
// problem with its rule, hint and byte range. Where the check gives a range
// that ends where it starts, the end is found here: the tag at the start,
// the byte that is not UTF-8 (or a NUL), or the text that starts there.
#include "local/lsp_verdict.h"

#include <algorithm>
#include <utility>

#include "local/lsp_tags.h"
#include "paper/check.h"
#include "support/text.h"
#include "support/unicode.h"

namespace local::lsp {
namespace {

// Just past the text that starts at start: up to the next tag, without the
// white space before it.
std::size_t textEnd(std::string_view text, std::size_t start) {
  std::size_t end = text.find('<', start);
  if (end == std::string_view::npos) end = text.size();
  while (end > start && support::isHtmlSpace(text[end - 1])) --end;
  return end;
}

// How far back an attribute's tag is looked for: a tag longer than this is
// given no attribute range.
constexpr std::size_t longestTagLookBack = 64 * 1024;

// Just past the attribute whose name starts at start, when start lies in a
// start tag; else 0.
std::size_t attributeEnd(std::string_view text, std::size_t start) {
  const std::size_t from = start > longestTagLookBack ? start - longestTagLookBack : 0;
  const std::size_t found = text.substr(from, start - from).find_last_of("<>");
  if (found == std::string_view::npos || text[from + found] != '<') return 0;
  const std::size_t open = from + found;
  for (const TagAttribute& attribute : readTag(text, open).attributes) {
    if (attribute.nameStart == start) return attribute.end;
  }
  return 0;
}

// Just past what starts at start, where the check gave no end.
std::size_t endAt(std::string_view text, std::size_t start) {
  if (start >= text.size()) return text.size();
  if (text[start] == '<') return std::min(readTag(text, start).close + 1, text.size());
  if (const std::size_t end = attributeEnd(text, start); end > start) return std::min(end, text.size());
  const std::size_t length = support::unicode::sequenceLength(text.substr(start));
  if (length == 0 || text[start] == '\0') return start + 1;
  return textEnd(text, start);
}

void add(std::vector<Problem>& problems, std::string_view text, paper::Problem&& found, Severity severity) {
  Problem problem;
  problem.message = std::move(found.message);
  problem.rule = std::move(found.rule);
  problem.hint = std::move(found.hint);
  problem.severity = severity;
  if (found.placed && found.offset <= text.size()) {
    problem.placed = true;
    problem.start = found.offset;
    problem.end = found.endOffset > found.offset ? std::min(found.endOffset, text.size()) : endAt(text, found.offset);
  }
  problems.push_back(std::move(problem));
}

}  // namespace

std::vector<Problem> problemsOf(std::string_view text) {
  paper::Verdict verdict = paper::Check(text);
  std::vector<Problem> problems;
  problems.reserve(verdict.errors.size() + verdict.warnings.size());
  for (paper::Problem& found : verdict.errors) add(problems, text, std::move(found), Severity::Error);
  for (paper::Problem& found : verdict.warnings) add(problems, text, std::move(found), Severity::Warning);
  return problems;
}

}  // namespace local::lsp
