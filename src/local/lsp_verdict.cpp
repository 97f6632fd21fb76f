// The verdict from the paper check that exists today: Validate's one
// refusal, or the digest warnings of a paper it accepts. Rules and hints
// stay empty until the check gives them; a check that lists every problem
// with its own byte offsets replaces this file alone.
#include "local/lsp_verdict.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "local/local.h"
#include "local/lsp_tags.h"
#include "paper/paper.h"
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

// Places a refusal: the attribute it names, the tag at its offset, the
// byte that is not UTF-8 (or a NUL), or the text that starts there.
void place(Problem& problem, std::string_view text, const support::Place& place) {
  if (!place.known() || place.offset > text.size()) return;
  problem.placed = true;
  problem.start = problem.end = place.offset;
  if (place.offset == text.size()) return;
  if (text[place.offset] == '<') {
    Tag tag = readTag(text, place.offset);
    if (place.attribute != support::Place::none && place.attribute < tag.attributes.size()) {
      problem.start = tag.attributes[place.attribute].nameStart;
      problem.end = tag.attributes[place.attribute].end;
    } else {
      problem.end = std::min(tag.close + 1, text.size());
    }
    return;
  }
  const std::size_t length = support::unicode::sequenceLength(text.substr(place.offset));
  if (length == 0 || text[place.offset] == '\0') {
    problem.end = place.offset + 1;
    return;
  }
  problem.end = textEnd(text, place.offset);
}

// The byte offsets of the warnings' 1-based lines and code point columns
// (lines end at a line feed), found in one pass in file order.
void placeWarnings(std::vector<Problem>& problems, std::vector<std::pair<std::uint64_t, std::uint64_t>> places,
                   std::string_view text) {
  std::vector<std::size_t> order(problems.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return places[a] < places[b]; });
  std::size_t offset = 0;
  std::uint64_t line = 1;
  std::uint64_t column = 1;
  for (std::size_t i : order) {
    const auto [wantLine, wantColumn] = places[i];
    if (wantLine == 0) continue;
    while (offset < text.size() && (line < wantLine || (line == wantLine && column < wantColumn))) {
      if (text[offset] == '\n') {
        ++line;
        column = 1;
        ++offset;
        continue;
      }
      (void)support::unicode::next(text, offset);
      ++column;
    }
    Problem& problem = problems[i];
    problem.placed = true;
    problem.start = offset;
    problem.end = offset < text.size() && text[offset] == '<' ? std::min(readTag(text, offset).close + 1, text.size())
                                                               : offset;
  }
}

std::uint64_t number(const support::Map& map, std::string_view key) {
  auto found = map.find(key);
  if (found == map.end()) return 0;
  const std::int64_t* value = found->second.as<std::int64_t>();
  return value && *value > 0 ? static_cast<std::uint64_t>(*value) : 0;
}

}  // namespace

std::vector<Problem> problemsOf(std::string_view text) {
  std::vector<Problem> problems;
  auto document = paper::Validate(text);
  if (!document) {
    Problem problem;
    problem.message = document.error();
    place(problem, text, document.place());
    problems.push_back(std::move(problem));
    return problems;
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> places;
  for (const support::Value& value : local::warnings(text, *document)) {
    const support::Map* warning = value.as<support::Map>();
    if (!warning) continue;
    Problem problem;
    problem.severity = Severity::Warning;
    if (auto message = warning->find("message"); message != warning->end() && message->second.as<std::string>()) {
      problem.message = *message->second.as<std::string>();
    }
    places.emplace_back(number(*warning, "line"), number(*warning, "column"));
    problems.push_back(std::move(problem));
  }
  placeWarnings(problems, std::move(places), text);
  return problems;
}

}  // namespace local::lsp
