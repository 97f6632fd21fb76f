// The forms in which vesk-local prints a paper's verdict: the JSON object of
// one file and the compiler-style lines of --format text. They only print:
// every problem, its place, rule and hint come from paper::Check.
#pragma once

#include <string>
#include <string_view>

#include "paper/check.h"
#include "support/value.h"

namespace local {

// The answer about one file's bytes, named file: for a valid paper
// {"valid": true, "errors": [], "warnings": [...], "file", "format",
// "sha256", "metadata"}; else {"valid": false, "errors": [...], "file",
// "sha256"}, with "errors_truncated": true when the verdict left errors out.
// Each error is {"message", "line", "column", "rule", "hint", "primary"}
// ("line" and "column" only for a placed one), each warning {"message",
// "line", "column", "rule", "hint", "target"}.
support::Map fileAnswer(std::string_view bytes, paper::Verdict verdict, const std::string& file);

// The object for a file that could not be read: {"file", "error": message}.
support::Map unreadableAnswer(const std::string& file, const std::string& message);

// The lines of --format text about one file, appended to out: for each
// error "FILE:LINE:COLUMN: error: MESSAGE [RULE]" ("FILE: error: MESSAGE
// [RULE]" without a place; " [RULE]" only when it has one), followed by
// "FILE:LINE:COLUMN: note: HINT" when it has a hint; then the warnings in
// the same form with "warning:". A valid paper without warnings adds
// nothing. Control characters in FILE are written as \xNN, so that every
// line is one problem.
void appendText(std::string& out, const paper::Verdict& verdict, std::string_view file);

// The line of --format text for a file that could not be read:
// "FILE: error: MESSAGE".
void appendUnreadable(std::string& out, std::string_view file, std::string_view message);

}  // namespace local
