/*
 * Turns a verdict into the two outputs: a Map for each file, and lines added to the end of the
 * caller's string. The Map side takes the verdict by value and moves the strings out of it, while
 * the text side only reads it. Both keep the order in which the verdict lists its problems. A
 * problem's line and its note start with the same place prefix, so each can be read alone.
 */
#include "local/report.h"

#include <cstdint>
#include <utility>

#include "support/digest.h"

namespace local {
namespace {

using support::List;
using support::Map;
using support::Value;

// The problem's strings move into its entry.
Map entryOf(paper::Problem& problem) {
  Map entry;
  entry["message"] = std::move(problem.message);
  if (problem.placed) {
    // The keys are left out for a problem without a place, since its location still holds zeros,
    // which are no real line or column.
    entry["line"] = Value(static_cast<std::int64_t>(problem.location.line));
    entry["column"] = Value(static_cast<std::int64_t>(problem.location.column));
  }
  entry["rule"] = std::move(problem.rule);
  entry["hint"] = std::move(problem.hint);
  return entry;
}

void appendFile(std::string& out, std::string_view file) {
  constexpr std::string_view digits = "0123456789abcdef";
  for (char c : file) {
    // Without the cast, a signed char of 0x80 or more would be negative and pass the test below
    // 0x20, so UTF-8 file names would be escaped.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      // High half first: a newline, 0x0A, gives digits 0 and 10 and is written \x0a.
      out += digits[byte >> 4];
      out += digits[byte & 0xF];
    } else {
      out += c;
    }
  }
}

// "FILE:LINE:COLUMN: " or "FILE: ".
void appendPlace(std::string& out, std::string_view file, const paper::Problem& problem) {
  appendFile(out, file);
  if (problem.placed) {
    out += ':';
    out += std::to_string(problem.location.line);
    out += ':';
    out += std::to_string(problem.location.column);
  }
  out += ": ";
}

void appendProblem(std::string& out, std::string_view file, const paper::Problem& problem, std::string_view kind) {
  appendPlace(out, file, problem);
  out += kind;
  out += ": ";
  out += problem.message;
  if (!problem.rule.empty()) {
    out += " [";
    out += problem.rule;
    out += ']';
  }
  out += '\n';
  if (problem.hint.empty()) return;
  appendPlace(out, file, problem);
  out += "note: ";
  out += problem.hint;
  out += '\n';
}

}  // namespace

Map fileAnswer(std::string_view bytes, paper::Verdict verdict, const std::string& file) {
  Map result;
  result["valid"] = verdict.valid();
  List errors;
  for (paper::Problem& problem : verdict.errors) {
    Map entry = entryOf(problem);
    // Reading the problem after entryOf is fine: that moved only message, rule and hint.
    entry["primary"] = problem.primary;
    errors.emplace_back(std::move(entry));
  }
  result["errors"] = std::move(errors);
  if (verdict.errorsTruncated) result["errors_truncated"] = true;
  result["file"] = file;
  result["sha256"] = support::sha256Hex(bytes);
  // The loop above emptied strings but removed no problem, so valid() still answers as it did at
  // the top.
  if (!verdict.valid()) return result;
  List warnings;
  for (paper::Problem& problem : verdict.warnings) {
    Map entry = entryOf(problem);
    entry["target"] = std::move(problem.target);
    warnings.emplace_back(std::move(entry));
  }
  result["warnings"] = std::move(warnings);
  result["format"] = std::move(verdict.format);
  result["metadata"] = std::move(verdict.metadata);
  return result;
}

Map unreadableAnswer(const std::string& file, const std::string& message) {
  Map result;
  result["file"] = file;
  result["error"] = message;
  return result;
}

void appendText(std::string& out, const paper::Verdict& verdict, std::string_view file) {
  for (const paper::Problem& problem : verdict.errors) appendProblem(out, file, problem, "error");
  for (const paper::Problem& problem : verdict.warnings) appendProblem(out, file, problem, "warning");
}

void appendUnreadable(std::string& out, std::string_view file, std::string_view message) {
  appendFile(out, file);
  out += ": error: ";
  out += message;
  out += '\n';
}

}  // namespace local
