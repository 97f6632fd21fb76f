// The printed forms of a verdict, byte for byte: the JSON object of one file
// and the lines of --format text.
#include <gtest/gtest.h>

#include <string>

#include "local/report.h"
#include "support/json.h"

namespace {

// A line of 0 leaves the problem unplaced, whatever the column, so calls that leave out both
// numbers build a problem about the whole paper.
paper::Problem problem(std::string message, std::string rule, std::string hint, std::size_t line = 0,
                       std::size_t column = 0) {
  paper::Problem p;
  p.message = std::move(message);
  p.rule = std::move(rule);
  p.hint = std::move(hint);
  p.placed = line != 0;
  p.location = {line, column};
  return p;
}

// Three errors that differ in which optional parts they have: a hint without a place, a place and
// rule without a hint, and a place and hint without a rule. Both tests spell out the output for
// this verdict, so a change here changes both expectations.
paper::Verdict several() {
  paper::Verdict verdict;
  verdict.errors.push_back(problem("missing nonempty section audit", "section-missing", "add it"));
  verdict.errors.push_back(problem("unsupported element span", "element", "", 35, 4));
  verdict.errors.back().primary = true;
  verdict.errors.push_back(problem("invalid paper type", "", "write paper", 8, 24));
  verdict.errorsTruncated = true;
  return verdict;
}

TEST(local_report, TextLinesWithPlacesRulesAndNotes) {
  std::string out;
  local::appendText(out, several(), "a:b.html");
  // A nonempty hint becomes a note line under its error with the same prefix, and an empty rule
  // drops the brackets. Neither the primary mark nor the truncation shows in the text.
  EXPECT_EQ(out,
            "a:b.html: error: missing nonempty section audit [section-missing]\n"
            "a:b.html: note: add it\n"
            "a:b.html:35:4: error: unsupported element span [element]\n"
            "a:b.html:8:24: error: invalid paper type\n"
            "a:b.html:8:24: note: write paper\n");

  paper::Verdict warned;
  warned.warnings.push_back(problem("pinned digest does not match the target's name", "pin", "pin it", 31, 75));
  out.clear();
  // Control bytes in the file name come out as \x and two hex digits, the line feed as \x0a, so a
  // name cannot split a report line. The colon in a:b.html above stays as it is.
  local::appendText(out, warned, std::string("x\n\x7f\t.html"));
  EXPECT_EQ(out,
            "x\\x0a\\x7f\\x09.html:31:75: warning: pinned digest does not match the target's name [pin]\n"
            "x\\x0a\\x7f\\x09.html:31:75: note: pin it\n");

  out.clear();
  local::appendText(out, paper::Verdict{}, "valid.html");
  EXPECT_EQ(out, "");
  local::appendUnreadable(out, "gone.html", "cannot read input file");
  EXPECT_EQ(out, "gone.html: error: cannot read input file\n");
}

TEST(local_report, JsonOfAnInvalidAndAValidPaper) {
  // The first argument is the file's bytes, which are only hashed here: the sha256 is that of
  // "abc". An unplaced error has no line or column member, while an empty hint or rule is still
  // written.
  std::string text = support::json::encodeCompact(support::Value(local::fileAnswer("abc", several(), "p.html")));
  EXPECT_EQ(text,
            R"({"errors":[{"hint":"add it","message":"missing nonempty section audit","primary":false,)"
            R"("rule":"section-missing"},{"column":4,"hint":"","line":35,"message":"unsupported element span",)"
            R"("primary":true,"rule":"element"},{"column":24,"hint":"write paper","line":8,)"
            R"("message":"invalid paper type","primary":false,"rule":""}],"errors_truncated":true,)"
            R"("file":"p.html","sha256":"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",)"
            R"("valid":false})");

  // A valid answer carries format, metadata and warnings, which the invalid one above lacks, and
  // leaves out errors_truncated. The target member appears because this warning sets one.
  paper::Verdict valid;
  valid.format = "template";
  valid.metadata["format_version"] = support::Value(std::int64_t{3});
  valid.warnings.push_back(problem("pinned digest does not match the target's name", "pin", "pin it", 2, 3));
  valid.warnings.back().target = "/vesk/x.png";
  text = support::json::encodeCompact(support::Value(local::fileAnswer("", valid, "-")));
  EXPECT_EQ(text,
            R"({"errors":[],"file":"-","format":"template","metadata":{"format_version":3},)"
            R"("sha256":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855","valid":true,)"
            R"("warnings":[{"column":3,"hint":"pin it","line":2,"message":"pinned digest does not match )"
            R"(the target's name","rule":"pin","target":"/vesk/x.png"}]})");
}

}  // namespace
