// Check: every independent problem of a paper in one run, in file order,
// each with its rule id, hint and place, the primary one being Parse's
// refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/testutil.h"
#include "paper/check.h"
#include "paper/paper.h"
#include "common/primary.h"

namespace {

using testutil::Edit;
using testutil::editedFirst;
using testutil::expectPrimaryIsParses;
using testutil::fixture;

// A problem as the cases spell it: rule, line, column, primary.
struct Seen {
  std::string rule;
  std::size_t line;
  std::size_t column;
  bool primary;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << seen.rule << "@" << seen.line << ":" << seen.column << (seen.primary ? "*" : "");
}

std::vector<Seen> seen(const std::vector<paper::Problem>& problems) {
  std::vector<Seen> out;
  for (const paper::Problem& p : problems) out.push_back({p.rule, p.location.line, p.location.column, p.primary});
  return out;
}

// The primary problem is Parse's refusal, message and place.

struct Case {
  std::string name;
  bool legacy;
  std::vector<Edit> edits;
  std::vector<Seen> expected;
};

TEST(paper_check, IndependentFaultsAreAllListedOnceInFileOrder) {
  const std::vector<Case> cases = {
      {"head, structure, element, attribute, text, metadata, reference",
       false,
       {{"<meta name=\"vesk-type\" content=\"paper\">", "<meta name=\"vesk-type\" content=\"poem\">"},
        {"<title>", "<meta name=\"author\" content=\"Ada\">\n<title>"},
        {"<section id=\"keywords\"", "stray words\n<section id=\"keywords\""},
        {"<p>We measure", "<p class=\"lead\">We <span>measure</span>"},
        {"href=\"250101-002-0f1e2d.html\"", "href=\"/vesk/250101-002-0f1e2d.html\""},
        {"<dd data-field=\"note\">", "<dd data-field=\"note\" id=\"abstract\">"}},
       {{"paper-type", 8, 24, false},
        {"meta-field", 10, 1, false},
        {"stray-text", 23, 1, false},
        {"unsupported-attribute", 33, 4, false},
        {"unsupported-element", 33, 20, false},
        {"published-filename", 33, 101, false},
        {"duplicate-id", 54, 23, true}}},
      // A structure rule at the offending child; the section is not also
      // reported empty or unordered.
      {"structure rules at the child, with element rules",
       false,
       {{"<ul>\n<li>quorum</li>", "<ol>\n<li>quorum</li>"},
        {"<li>Ben Sample</li>\n</ul>", "<li>Ben Sample</li>\n</ul>\n<p>extra</p>"},
        {"<h2>Conclusion</h2>", "<h2>Conclusion</h2>\n<h1>again</h1>"}},
       {{"title-section", 21, 1, true}, {"keywords-list", 25, 1, false}, {"h1-outside-title", 36, 1, false}}},
      // A stopping refusal ends the list after what was found before it.
      {"unknown format stops after the structure problems",
       false,
       {{"<meta name=\"vesk-format\" content=\"3\">", "<meta name=\"vesk-format\" content=\"4\">"},
        {"<p>A read waits", "<p id=\"title\">A read waits"},
        {"<p>We measure", "<p class=\"lead\">We measure"}},
       {{"paper-format", 6, 26, false}, {"duplicate-id", 39, 4, true}}},
      // Legacy: metadata at its JSON member, element rules beside it.
      {"legacy metadata member and elements",
       true,
       {{"\"type\": \"paper\"", "\"type\": \"poem\""},
        {"<p class=\"authors\">", "<p class=\"authors\" onclick=\"x()\">"}},
       {{"paper-type", 8, 3, false}, {"legacy-unsafe-attribute", 24, 20, true}}},
  };
  for (const Case& c : cases) {
    const std::string page = editedFirst(c.legacy ? fixture("legacy.html") : fixture("template.html"), c.edits);
    const paper::Verdict verdict = paper::Check(page);
    EXPECT_EQ(seen(verdict.errors), c.expected) << c.name;
    expectPrimaryIsParses(page, verdict, c.name);
  }
}

TEST(paper_check, HintsNameWhatIsAllowedAndHowToFix) {
  std::string page = editedFirst(fixture("template.html"),
                                 {{"href=\"250101-002-0f1e2d.html\"", "href=\"/vesk/250101-002-0f1e2d.html\""},
                                  {"src=\"250101-001-02-d4e5f6.png\"", "src=\"figure.png\""},
                                  {"<p>A read waits", "<p><a href=\"x.html\" title=\"t\" rel=\"r\">A</a> read waits"}});
  const paper::Verdict verdict = paper::Check(page);
  ASSERT_EQ(verdict.errors.size(), 4u);
  EXPECT_EQ(verdict.errors[0].hint, "write the bare published filename 250101-002-0f1e2d.html");
  EXPECT_EQ(verdict.errors[1].hint, "upload it with vesk upload, then run vesk-local pin");
  EXPECT_EQ(verdict.errors[2].message, "unsupported attribute rel");
  EXPECT_EQ(verdict.errors[2].hint, "use only the attributes this element allows: id, lang, title, href, data-cite, data-sha256");
  EXPECT_EQ(verdict.errors[3].hint, "upload it with vesk upload, then run vesk-local pin");

  const paper::Verdict empty = paper::Check("");
  ASSERT_EQ(empty.errors.size(), 1u);
  EXPECT_EQ(empty.errors[0].message, "expected exactly one html");
  EXPECT_EQ(empty.errors[0].hint, "the input is empty");
}

// page with each LF written as end.
std::string withLineEnds(std::string_view page, std::string_view end) {
  std::string out;
  for (char c : page) {
    if (c == '\n') {
      out += end;
    } else {
      out += c;
    }
  }
  return out;
}

// Lines end at LF, CR LF or a lone CR; a byte order mark is placed at 1:1;
// the end of a problem is the end of its tag or attribute.
TEST(paper_check, PlacesCountEveryLineEnd) {
  const std::string base = editedFirst(fixture("template.html"), {{"<p>We measure", "<p class=\"lead\">We measure"}});
  for (std::string_view end : {"\r", "\r\n"}) {
    const std::string page = withLineEnds(base, end);
    const paper::Verdict verdict = paper::Check(page);
    ASSERT_EQ(verdict.errors.size(), 1u);
    EXPECT_EQ(verdict.errors[0].location.line, 31u);
    EXPECT_EQ(verdict.errors[0].location.column, 4u);
    EXPECT_EQ(page.substr(verdict.errors[0].offset, verdict.errors[0].endOffset - verdict.errors[0].offset), "class=\"lead\"");
  }
  const std::string bom = "\xEF\xBB\xBF" + fixture("template.html");
  const paper::Verdict verdict = paper::Check(bom);
  ASSERT_FALSE(verdict.valid());
  EXPECT_TRUE(verdict.errors[0].placed);
  EXPECT_EQ(verdict.errors[0].location.line, 1u);
  EXPECT_EQ(verdict.errors[0].location.column, 1u);
  EXPECT_EQ(verdict.errors[0].hint, "save the file without a byte order mark");
  expectPrimaryIsParses(bom, verdict, "byte order mark");
}

// A legacy page's metadata members and its JSON syntax errors stand where
// they were written whatever its line ends, though the tree reads each
// CR LF of the script as one LF.
TEST(paper_check, LegacyMetadataPlacesCountEveryLineEnd) {
  struct Placed {
    std::string old;
    std::string replacement;
    size_t line;
    size_t column;
    std::string_view at;
  };
  const Placed cases[] = {
      {"\"result\": \"passed\"", "\"result\": \"maybe\"", 13, 40, "\"result\""},
      {"\"pages\": 4\n}", "\"pages\": 4\n", 16, 1, "</script>"},
  };
  for (const Placed& c : cases) {
    const std::string base = editedFirst(fixture("legacy.html"), {Edit{c.old, c.replacement}});
    for (std::string_view end : {"\n", "\r", "\r\n"}) {
      const std::string page = withLineEnds(base, end);
      const paper::Verdict verdict = paper::Check(page);
      ASSERT_FALSE(verdict.errors.empty()) << c.replacement;
      const auto& error = verdict.errors[0];
      EXPECT_EQ(error.location.line, c.line) << c.replacement << " " << end.size();
      EXPECT_EQ(error.location.column, c.column) << c.replacement << " " << end.size();
      EXPECT_EQ(page.substr(error.offset, c.at.size()), c.at) << c.replacement << " " << end.size();
    }
  }
}

// The cap keeps the primary problem; the pin warning names its target.
TEST(paper_check, CapKeepsThePrimaryAndWarningsNameTheirTarget) {
  std::string page = editedFirst(fixture("template.html"), {{"<p>We measure", "<p class=\"a\">We measure"},
                                                            {"<p>Read latency", "<p class=\"b\">Read latency"},
                                                            {"<p>A read waits", "<p id=\"title\">A read waits"}});
  const paper::Verdict all = paper::Check(page);
  ASSERT_EQ(all.errors.size(), 3u);
  EXPECT_FALSE(all.errorsTruncated);
  const paper::Verdict capped = paper::Check(page, {.maxErrors = 2});
  EXPECT_TRUE(capped.errorsTruncated);
  ASSERT_EQ(capped.errors.size(), 2u);
  EXPECT_EQ(capped.errors[0].rule, "unsupported-attribute");
  EXPECT_EQ(capped.errors[1].rule, "duplicate-id");
  EXPECT_TRUE(capped.errors[1].primary);

  const paper::Verdict pinned = paper::Check(editedFirst(fixture("template.html"), {{"data-sha256=\"0f1e2d3c", "data-sha256=\"aaaaaa3c"}}));
  EXPECT_TRUE(pinned.valid());
  ASSERT_EQ(pinned.warnings.size(), 1u);
  EXPECT_EQ(pinned.warnings[0].rule, "pinned-digest");
  EXPECT_EQ(pinned.warnings[0].target, "/vesk/250101-002-0f1e2d.html");
  EXPECT_EQ(pinned.warnings[0].location.line, 31u);
  EXPECT_EQ(pinned.format, "template");
}

}  // namespace
