/*
 * Chooses and builds the single edit that repairs a problem in a paper's markup. fixOf maps the
 * problem to a kind through the table of rows, finds the start of the surrounding tag, and hands
 * both to the builder for that kind. The builders parse the tag again with readTag and return byte
 * offsets into the same text, so problem and text must belong together. A step that finds nothing
 * suitable ends in no fix.
 */
#include "local/lsp_fixes.h"

#include "local/lsp_tags.h"
#include "support/service.h"
#include "support/text.h"

namespace local::lsp {
namespace {

enum class Kind { None, BareName, EmptyAlt, RemoveAttribute };

// Which problems have a fix: found by rule id when the problem has one,
// else by its message (a message ending in a space is a prefix).
struct Row {
  std::string_view rule;
  std::string_view message;
  Kind kind;
};

constexpr Row rows[] = {
    {"published-filename", "expected flat published filename", Kind::BareName},
    {"image-alt", "image alt required", Kind::EmptyAlt},
    {"unsupported-attribute", "unsupported attribute ", Kind::RemoveAttribute},
    {"legacy-attribute", "unsupported legacy attribute", Kind::RemoveAttribute},
    {"stylesheet-attribute", "unsupported stylesheet attribute", Kind::RemoveAttribute},
    {"pinned-digest", "pinned digest does not match the target's name", Kind::None},
};

// A problem with a rule id is matched by that alone, whatever its message says. Without one,
// "unsupported attribute onclick" matches the row whose message ends in a space, and the other
// messages must be equal in full.
Kind kindOf(const Problem& problem) {
  for (const Row& row : rows) {
    if (!problem.rule.empty() ? problem.rule == row.rule
        : row.message.ends_with(' ') ? problem.message.starts_with(row.message)
                                     : problem.message == row.message) {
      return row.kind;
    }
  }
  return Kind::None;
}

// The start of the tag the problem lies in.
std::optional<std::size_t> tagStart(const Problem& problem, std::string_view text) {
  if (!problem.placed || problem.start >= text.size()) return std::nullopt;
  const std::size_t at = text[problem.start] == '<' ? problem.start : text.rfind('<', problem.start);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

// Takes the first href or src that has the prefix and a plain name after it. The edit deletes just
// the prefix: with "paper.html#top" behind it, the name tested is "paper.html", and the fragment
// stays in the document.
std::optional<Fix> bareName(std::size_t start, std::string_view text) {
  const Tag tag = readTag(text, start);
  for (const TagAttribute& attribute : tag.attributes) {
    if (!support::equalsIgnoreASCIICase(attribute.name, "href") &&
        !support::equalsIgnoreASCIICase(attribute.name, "src")) {
      continue;
    }
    std::string_view value = text.substr(attribute.valueStart, attribute.valueEnd - attribute.valueStart);
    if (!value.starts_with(support::publishedPrefix)) continue;
    std::string_view name = value.substr(support::publishedPrefix.size());
    name = name.substr(0, name.find('#'));
    if (name.empty() || name.find_first_of("/\\&?:") != std::string_view::npos) continue;
    return Fix{"Write the bare published filename " + std::string(name), attribute.valueStart,
               attribute.valueStart + support::publishedPrefix.size(), ""};
  }
  return std::nullopt;
}

std::optional<Fix> emptyAlt(std::size_t start, std::string_view text) {
  const Tag tag = readTag(text, start);
  // The tag has no closing ">", so there is no place to insert at.
  if (tag.close >= text.size()) return std::nullopt;
  for (const TagAttribute& attribute : tag.attributes) {
    if (support::equalsIgnoreASCIICase(attribute.name, "alt")) return std::nullopt;
  }
  std::size_t at = tag.close;
  // Steps back over the slash of "/>" so that the attribute lands before it: <img src="a"/> has
  // its ">" at 13, the insertion goes to 12 and gives <img src="a" alt=""/>.
  if (at > start && text[at - 1] == '/') --at;
  return Fix{"Add an empty alt text to fill", at, at, " alt=\"\""};
}

std::optional<Fix> removeAttribute(const Problem& problem, std::size_t start, std::string_view text) {
  const Tag tag = readTag(text, start);
  for (const TagAttribute& attribute : tag.attributes) {
    // The problem must start exactly at the attribute's name; this picks the right one when a name
    // occurs twice.
    if (attribute.nameStart != problem.start) continue;
    // The space before the attribute goes with it, and the space after it stays to separate the
    // next one. In <p x="1" y> the bytes 2 to 8 are removed, which leaves <p y>.
    std::size_t from = attribute.nameStart;
    while (from > start && support::isHtmlSpace(text[from - 1])) --from;
    return Fix{"Remove the attribute " + std::string(attribute.name), from, attribute.end, ""};
  }
  return std::nullopt;
}

}  // namespace

std::optional<Fix> fixOf(const Problem& problem, std::string_view text) {
  const Kind kind = kindOf(problem);
  if (kind == Kind::None) return std::nullopt;
  const std::optional<std::size_t> start = tagStart(problem, text);
  if (!start) return std::nullopt;
  switch (kind) {
    case Kind::BareName: return bareName(*start, text);
    case Kind::EmptyAlt: return emptyAlt(*start, text);
    case Kind::RemoveAttribute: return removeAttribute(problem, *start, text);
    case Kind::None: break;
  }
  return std::nullopt;
}

}  // namespace local::lsp
