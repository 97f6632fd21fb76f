// Check: the verdict on a paper's bytes, built on Validate's refusal and the
// references of the validated document.
#include "paper/check.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "paper/paper.h"
#include "support/service.h"

namespace paper {
namespace {

// A rule id and hint for each message family known here, found by the
// message's start.
struct RuleRow {
  std::string_view messageStart;
  std::string_view rule;
  std::string_view hint;
};

constexpr std::array<RuleRow, 3> ruleRows = {{
    {"paper must be UTF-8 without NUL", "encoding", "save the file as UTF-8 and remove every NUL character"},
    {"expected exactly one html", "one-html", "write the paper as one html element with one head and one body"},
    {"pinned digest does not match the target's name", "pinned-digest-name",
     "pin the target's full SHA-256, whose first six digits its name carries"},
}};

constexpr std::string_view emptyHint = "the input is empty";

const RuleRow* ruleOf(std::string_view message) {
  for (const RuleRow& row : ruleRows) {
    if (message.starts_with(row.messageStart)) return &row;
  }
  return nullptr;
}

// The byte offset of location in bytes (the inverse of locate, which counts
// line feeds and characters).
std::size_t offsetOf(std::string_view bytes, const Location& location) {
  std::size_t offset = 0;
  for (std::size_t line = 1; line < location.line && offset < bytes.size(); ++line) {
    const std::size_t end = bytes.find('\n', offset);
    if (end == std::string_view::npos) return bytes.size();
    offset = end + 1;
  }
  for (std::size_t column = 1; column < location.column && offset < bytes.size(); ++column) {
    // Past the character that starts here and its continuation bytes.
    ++offset;
    while (offset < bytes.size() && (static_cast<unsigned char>(bytes[offset]) & 0xC0) == 0x80) ++offset;
  }
  return offset;
}

Problem problemOf(std::string_view bytes, std::string message, const support::Place& place) {
  Problem problem;
  if (const RuleRow* row = ruleOf(message)) {
    problem.rule = std::string(row->rule);
    problem.hint = std::string(row->hint);
  }
  problem.message = std::move(message);
  if (std::optional<Location> location = locate(bytes, place)) {
    problem.placed = true;
    problem.location = *location;
    problem.offset = offsetOf(bytes, *location);
    problem.endOffset = problem.offset;
  }
  return problem;
}

std::string formatOf(const support::Map& metadata) {
  auto version = metadata.find("format_version");
  const std::int64_t* number = version == metadata.end() ? nullptr : version->second.as<std::int64_t>();
  return number && *number == 2 ? "legacy" : "template";
}

// A paper or attachment reference whose pinned digest does not begin with
// the six digits its target's name carries can never match the published
// file.
bool pinCannotMatch(const Reference& reference) {
  if (reference.Kind != "attachment" && reference.Kind != "paper") return false;
  const auto kind =
      reference.Kind == "attachment" ? support::PublishedFile::Attachment : support::PublishedFile::Paper;
  std::string_view name = reference.Target;
  if (name.starts_with(support::publishedPrefix)) name.remove_prefix(support::publishedPrefix.size());
  std::string_view digest = support::nameDigest(name, kind);
  return !(digest.size() == 6 && std::string_view(reference.SHA256).starts_with(digest));
}

constexpr std::string_view digestWarning = "pinned digest does not match the target's name";

}  // namespace

Verdict Check(std::string_view bytes, const CheckOptions& options) {
  Verdict verdict;
  auto document = Validate(bytes);
  if (!document) {
    support::Error refusal = document.takeError();
    Problem problem = problemOf(bytes, std::move(refusal.message), refusal.place);
    problem.primary = true;
    if (bytes.empty()) problem.hint = std::string(emptyHint);
    if (options.maxErrors == 0) {
      verdict.errorsTruncated = true;
    } else {
      verdict.errors.push_back(std::move(problem));
    }
    return verdict;
  }
  for (const Reference& reference : document->References) {
    if (!pinCannotMatch(reference)) continue;
    Problem warning = problemOf(bytes, std::string(digestWarning), reference.place);
    warning.target = reference.Target;
    verdict.warnings.push_back(std::move(warning));
  }
  verdict.format = formatOf(document->Metadata);
  verdict.metadata = std::move(document->Metadata);
  return verdict;
}

}  // namespace paper
