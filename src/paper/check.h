// The verdict on a paper's bytes: every problem at once, each with its place,
// a stable rule id and a hint, the warnings, the format and the metadata.
// A Verdict is not a Document: the readers cannot take one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/value.h"

namespace paper {

// A place in the checked bytes as a person finds it: the line from 1 (lines
// end at LF, CRLF or a lone CR) and the column from 1, counting code points
// (a tab is one).
struct Location {
  std::size_t line = 0;
  std::size_t column = 0;
};

// One problem of a paper, or one warning.
struct Problem {
  std::string message;  // exactly the text Parse refuses with, or the warning's text
  std::string rule;     // a stable lower-case id with hyphens, the same for every message of a family
  std::string hint;     // one sentence on how to fix it
  bool placed = false;  // whether offset, endOffset and location are known
  std::size_t offset = 0;     // the byte offset of the problem's start in the input, when placed
  std::size_t endOffset = 0;  // just past the offending tag, attribute or text where known, else offset
  Location location;          // of offset, when placed
  bool primary = false;       // the refusal Parse gives (the first in the validator's order)
  std::string target;         // for a reference warning, the reference's target as written; else ""
};

// What Check finds.
struct Verdict {
  std::vector<Problem> errors;    // in file order, problems without a place first
  std::vector<Problem> warnings;  // such as "pinned digest does not match the target's name" (with target)
  bool errorsTruncated = false;   // more errors existed than CheckOptions::maxErrors
  std::string format;             // "template", "legacy", or "" when not known
  support::Map metadata;          // the validated metadata of a valid paper
  bool valid() const { return errors.empty(); }
};

struct CheckOptions {
  // At most this many errors are kept; errorsTruncated tells that there were
  // more. The primary one is among them whenever maxErrors is at least 1.
  std::size_t maxErrors = 100;
};

// Checks a paper's bytes with Parse's rules and answers every problem found.
// Valid exactly when Parse accepts the bytes; the primary error is Parse's
// refusal, with its message and place.
Verdict Check(std::string_view bytes, const CheckOptions& options = {});

}  // namespace paper
