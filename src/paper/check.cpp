// Check: Parse's checks with a sink that collects, and the problems it
// finds as the verdict: placed, sorted, capped, with rule ids and hints.
#include "paper/check.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "paper/check_rules.h"
#include "paper/paper.h"
#include "paper/rules.h"
#include "paper/vocabulary.h"
#include "support/service.h"
#include "support/text.h"

namespace paper {
namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

template <class List>
void joinInto(std::string& out, const List& words) {
  for (const auto& word : words) {
    if (!out.empty() && out.back() != ' ') out += ", ";
    out += word;
  }
}

// The words of a list separated by single spaces.
void joinWordsInto(std::string& out, std::string_view words) {
  while (!words.empty()) {
    const size_t space = words.find(' ');
    if (!out.empty() && out.back() != ' ') out += ", ";
    out += words.substr(0, space);
    words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
  }
}

// The list a rule's hint names; detail is the element's tag for its
// attributes.
std::string allowedList(Allowed allowed, std::string_view detail) {
  std::string out;
  switch (allowed) {
    case Allowed::None: break;
    case Allowed::BodyElements:
      for (const ElementRule& rule : elementRules) joinInto(out, std::array{rule.tag});
      break;
    case Allowed::ElementAttributes: {
      joinWordsInto(out, globalAttributes);
      for (const ElementRule& rule : elementRules) {
        if (rule.tag == detail) joinWordsInto(out, rule.attributes);
      }
      break;
    }
    case Allowed::LegacyElements: joinInto(out, legacyElements); break;
    case Allowed::LegacyAttributes: joinInto(out, legacyAttributes); break;
    case Allowed::MetadataScript: joinInto(out, metadataScriptAttributes); break;
    case Allowed::HeadElements: joinInto(out, std::array<std::string_view, 3>{"title", "meta", "link"}); break;
    case Allowed::MetaNames:
      for (const MetaName& meta : metaNames) joinInto(out, std::array{meta.name});
      break;
    case Allowed::StylesheetAttributes: joinWordsInto(out, stylesheetAttributes); break;
    case Allowed::TableScopes: joinInto(out, tableScopes); break;
    case Allowed::PaperTypes: joinInto(out, paperTypes); break;
    case Allowed::ReviewResults: joinInto(out, reviewResults); break;
    case Allowed::CitationStrengths: joinInto(out, citationStrengths); break;
  }
  return out;
}

std::string hintOf(const Rule& rule, std::string_view detail, std::string_view bytes, const Span& span) {
  if (rule.id == "one-element" && bytes.empty()) return "the input is empty";
  if (rule.id == "html-structure" && span.placed && bytes.starts_with(byteOrderMark)) {
    return "save the file without a byte order mark";
  }
  if (rule.id == "published-filename" && detail.starts_with(support::publishedPrefix)) {
    return "write the bare published filename " + std::string(detail.substr(support::publishedPrefix.size()));
  }
  std::string hint(rule.hint);
  const size_t slot = hint.find("{}");
  if (slot != std::string::npos) hint.replace(slot, 2, allowedList(rule.allowed, detail));
  return hint;
}

// The hint made last: a paper with many problems has runs of one rule on
// one element, whose hint (a list of the allowed names) is then made once.
struct LastHint {
  const Rule* rule = nullptr;
  std::string detail;
  bool placed = false;
  std::string hint;
};

Problem problemOf(Sink::Entry& entry, std::string_view bytes, LastHint& last) {
  Problem problem;
  problem.message = std::move(entry.error.message);
  const Span span = spanOf(bytes, entry.error.place);
  if (const Rule* rule = ruleOf(problem.message)) {
    problem.rule = std::string(rule->id);
    if (rule->allowed == Allowed::None || rule != last.rule || entry.detail != last.detail ||
        span.placed != last.placed) {
      last = {rule, entry.detail, span.placed, hintOf(*rule, entry.detail, bytes, span)};
    }
    problem.hint = last.hint;
  }
  problem.placed = span.placed;
  problem.offset = span.offset;
  problem.endOffset = span.end;
  return problem;
}

// File order: problems without a place first, then by offset; among
// problems at one offset, the validator's order. Then placed.
void sortAndLocate(std::vector<Problem>& problems, std::string_view bytes) {
  std::stable_sort(problems.begin(), problems.end(), [](const Problem& a, const Problem& b) {
    if (a.placed != b.placed) return !a.placed;
    return a.placed && a.offset < b.offset;
  });
  // The tree builder clones a misnested formatting element with its tag's
  // place: the problems of the clones are those of the one tag. One problem
  // per rule and place, the primary kept.
  std::vector<Problem> kept;
  kept.reserve(problems.size());
  size_t run = 0;  // where the problems at the last kept offset start in kept
  for (Problem& problem : problems) {
    if (kept.empty() || !problem.placed || !kept.back().placed || kept.back().offset != problem.offset) {
      run = kept.size();
      kept.push_back(std::move(problem));
      continue;
    }
    auto same = std::find_if(kept.begin() + static_cast<std::ptrdiff_t>(run), kept.end(),
                             [&](const Problem& k) { return k.rule == problem.rule; });
    if (same == kept.end()) {
      kept.push_back(std::move(problem));
    } else {
      same->primary = same->primary || problem.primary;
    }
  }
  problems = std::move(kept);
  LineCounter lines(bytes);
  for (Problem& problem : problems) {
    if (problem.placed) problem.location = lines.at(problem.offset);
  }
}

}  // namespace

const Rule* ruleOf(std::string_view message) {
  for (const Rule& rule : checkRules) {
    if (rule.named ? message.starts_with(rule.message) && message.size() > rule.message.size()
                   : message == rule.message) {
      return &rule;
    }
  }
  return nullptr;
}

Verdict Check(std::string_view bytes, const CheckOptions& options) {
  std::string owned(bytes);
  return Check(owned, options);
}

Verdict Check(std::string& bytes, const CheckOptions& options) {
  Sink sink(Sink::Mode::Collect);
  Result<Document> document = checkBytes(bytes, sink);
  std::vector<Sink::Entry>& entries = sink.entries();
  if (!document && !sink.halted()) entries.push_back(Sink::Entry{std::move(document).takeError(), {}});

  Verdict verdict;
  verdict.errors.reserve(entries.size());
  LastHint last;
  for (Sink::Entry& entry : entries) verdict.errors.push_back(problemOf(entry, bytes, last));
  // The first problem recorded is the refusal Parse gives.
  if (!verdict.errors.empty()) verdict.errors.front().primary = true;
  sortAndLocate(verdict.errors, bytes);
  if (verdict.errors.size() > options.maxErrors) {
    verdict.errorsTruncated = true;
    auto primary = std::find_if(verdict.errors.begin(), verdict.errors.end(), [](const Problem& p) { return p.primary; });
    if (options.maxErrors > 0 && primary - verdict.errors.begin() >= static_cast<std::ptrdiff_t>(options.maxErrors)) {
      verdict.errors[options.maxErrors - 1] = std::move(*primary);
    }
    verdict.errors.resize(options.maxErrors);
  }

  for (Sink::Warning& warning : sink.warnings) {
    Sink::Entry entry{support::failAt(warning.place, "pinned digest does not match the target's name"), {}};
    Problem problem = problemOf(entry, bytes, last);
    problem.target = std::move(warning.target);
    verdict.warnings.push_back(std::move(problem));
  }
  sortAndLocate(verdict.warnings, bytes);

  verdict.format = std::string(sink.format);
  if (document && verdict.errors.empty() && !verdict.errorsTruncated) verdict.metadata = std::move(document->Metadata);
  return verdict;
}

}  // namespace paper
