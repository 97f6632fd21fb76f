// The author's commands of vesk-local: new writes a skeleton paper, and pin
// fills in a draft's links and digests from the answers vesk printed.
// Internal to the local package; local.cpp dispatches to them.
#pragma once

#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/frame.h"
#include "support/result.h"
#include "support/value.h"

namespace local {

// new [--type T] [--cadence C] [--title TEXT] --output FILE. Its usage rule:
// --output is required, and --cadence is given exactly when --type is
// newsletter.
bool newIncomplete(const frame::arguments& args);
inline constexpr frame::Rule newRule{newIncomplete,
                                     "new requires --output, and --cadence with --type newsletter only"};

// pin PAPER --answers FILE [--answers FILE ...] --output OUT. Its usage
// rule: --answers and --output are required, OUT is a file, and standard
// input ("-") is read at most once.
bool pinIncomplete(const frame::arguments& args);
inline constexpr frame::Rule pinRule{
    pinIncomplete, "pin requires --answers and --output FILE, and reads standard input at most once"};

// The skeleton paper of a type ("paper", "textbook" or "newsletter"), with
// the newsletter's cadence ("" for the others), the title (HTML-escaped
// here; "" for the placeholder) and the time whose UTC day a newsletter's
// period starts on. It passes check when the title does.
std::string skeleton(std::string_view type, std::string_view cadence, std::string_view title,
                     std::time_t now);

// The command new: the HTML as text for --output -, else the check of the
// written file; an error when the title makes the paper invalid or the file
// cannot be created.
support::Result<frame::Answer> newPaper(const frame::arguments& args);

// The saved answers of vesk commands, one file of them.
struct Answers {
  std::string name;   // as given on the command line
  std::string bytes;  // one or more JSON values
};

// The SHA-256 of the local file a link names (its path as the link gives it,
// percent-decoded), or why it cannot be read.
using LocalDigest = std::function<support::Result<std::string>(const std::string& path)>;

// What pin makes of a paper.
struct Pinning {
  // Every link resolved, and output holds the pinned paper: the input with
  // only the values of link attributes changed and data-sha256 attributes
  // added.
  bool complete = false;
  std::string output;
  support::List pinned;  // one entry per link changed
  support::List errors;  // conflicting answers, then each unresolved link
};

// Pins the links of paper from the answers: every a href, img src and link
// href that names a local file or a published paper or attachment. Fails,
// before looking at the paper, with "answers FILE: not a sequence of JSON
// values", and with "invalid HTML token" for a paper the HTML tokenizer
// cannot read to its end.
support::Result<Pinning> pinLinks(std::string_view paper, std::span<const Answers> answers,
                                  const LocalDigest& localDigest);

// The command pin: reads PAPER, the answers and the linked files, writes OUT
// when every link was resolved, and answers with the pinning and the check
// of what was written.
support::Result<frame::Answer> pin(const frame::arguments& args);

}  // namespace local
