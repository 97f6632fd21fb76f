// The verdict on a paper's bytes: every problem with its place, rule id and
// hint, the warnings, the format and the metadata. Not a Document: the
// readers cannot take it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/value.h"

namespace paper {

// A place in the checked bytes as a person finds it: line from 1 (lines end
// at LF, CRLF or a lone CR), column from 1 counting code points (a tab is
// one).
struct Location {
  std::size_t line = 0;
  std::size_t column = 0;
};

// Lines and columns of offsets in bytes, taken in increasing order in one
// pass (a smaller offset starts again from the top). A line ends at LF, CR
// LF or a lone CR; columns count code points.
class LineCounter {
 public:
  explicit LineCounter(std::string_view bytes) : bytes_(bytes) {}
  Location at(std::size_t offset);

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  Location location_{1, 1};
};

// One problem of a paper.
struct Problem {
  std::string message;        // exactly the text Parse refuses with (or the warning's text)
  std::string rule;           // stable lower-case id with hyphens, one per message family (check_rules.h)
  std::string hint;           // one sentence on how to fix it
  bool placed = false;        // whether offset/location are known
  std::size_t offset = 0;     // byte offset of the start in the input, when placed
  std::size_t endOffset = 0;  // just past the offending tag, attribute or text where known, else == offset
  Location location;          // of offset, when placed
  bool primary = false;       // the refusal Parse gives (first in the validator's order)
  std::string target;         // for a reference warning: the reference target as written, else ""
};

// The verdict of Check.
struct Verdict {
  std::vector<Problem> errors;    // in file order, problems without a place first
  std::vector<Problem> warnings;  // "pinned digest does not match the target's name" (rule + target), in file order
  bool errorsTruncated = false;   // more errors existed than the cap
  std::string format;             // "template", "legacy", or "" when not known
  support::Map metadata;          // the validated metadata when valid
  bool valid() const { return errors.empty(); }
};

struct CheckOptions {
  // The most errors listed. The primary problem is always listed: when the
  // cap cuts it off, it takes the last listed place instead (so the list
  // holds the first maxErrors - 1 others in file order, and the primary). A
  // cap of 0 lists nothing but still tells validity through errorsTruncated.
  std::size_t maxErrors = 100;
};

// Checks a paper as Parse does, going on after each refusal that leaves the
// rest checkable, so that every independent problem is listed once; the one
// Parse refuses with carries primary. Checking stops early, listing what was
// found so far and the refusal that stopped it, at:
//   - the input: "paper must be UTF-8 without NUL", "paper exceeds 32 MiB";
//   - the shared limits: "HTML nesting exceeds 256 levels", "paper has too
//     many elements", "HTML tree nesting exceeds 256 levels", "reference
//     labels exceed 32 MiB", and "invalid HTML token", "cannot parse HTML";
//   - the skeleton: "expected exactly one html|head|body|title", "missing
//     HTML structure", and after the structure walk, any "invalid or
//     duplicate section" (sections cannot be told apart);
//   - the format: "conflicting format markers", "unknown or missing paper
//     format".
// Within the format's rules, a problem that leaves a part unknown skips only
// the rules that need that part: the metadata rules run only when every
// metadata entry was read; a refused element's attributes are not looked
// at; the template's place rules (nested sections, h1, data-field
// positions) need the article, title and lists the structure steps found.
// The pin warnings are collected whether or not the paper is valid.
Verdict Check(std::string_view bytes, const CheckOptions& options = {});
// The same without a copy of the bytes: the parse holds them for its time
// and gives them back unchanged.
Verdict Check(std::string& bytes, const CheckOptions& options = {});

}  // namespace paper
