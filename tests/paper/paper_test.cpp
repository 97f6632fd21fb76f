// Parse's shared steps, as minimal edits of two small valid pages: every
// message, the order of the checks and the boundaries of the limits.
#include <algorithm>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/html5lib_differences.h"
#include "common/testutil.h"
#include "paper/check.h"
#include "paper/paper.h"
#include "common/primary.h"
#include "html/html.h"
#include "support/json.h"

namespace {

using testutil::accepted;
using testutil::Edit;
using testutil::editedFirst;
using testutil::editFirst;
using testutil::fixture;

// The fixture is read once, on the first call, and then shared. Tests edit copies of it, so the
// order in which they run does not matter.
const std::string& legacyPage() {
  static const std::string page = fixture("parse-legacy.html");
  return page;
}

// This page states its format in the vesk-format meta element, the legacy page in its
// paper-metadata script. Cases about format markers therefore depend on which page they edit.
const std::string& templatePage() {
  static const std::string page = fixture("template.html");
  return page;
}

// Reserves the full length first, since some tests ask for megabytes of text; a count of zero
// gives an empty string.
std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Folds both results of Parse into one string, the accepted word or the message, so that a case
// needs a single comparison.
std::string outcome(std::string_view bytes) {
  auto result = paper::Parse(bytes);
  return result.ok() ? std::string(accepted) : result.error();
}

// Start and self-closing tags of a page, counted by the tokenizer.
size_t tagCount(std::string_view page) {
  size_t tags = 0;
  auto result = html::parse(
      page,
      [&](const html::Token& t) {
        // End tags, text and comments are left out, so a line break element adds exactly one to
        // the count. ElementCountBoundary builds on that.
        if (t.type == html::TokenType::StartTag ||
            t.type == html::TokenType::SelfClosingTag) {
          ++tags;
        }
        return support::Status();
      },
      html::Limits{10000000, 100000});
  // If the tokenizer stopped early the count would be too low, and the padding computed from it
  // would miss the limit.
  EXPECT_EQ(result.failure, html::Failure::None);
  return tags;
}

// The cases below rest on this: if a fixture were refused by itself, they would report its fault
// instead of the one their edit brings in.
TEST(paper_parse, FixturesAreValid) {
  EXPECT_EQ(outcome(legacyPage()), accepted);
  EXPECT_EQ(outcome(templatePage()), accepted);
}

// One edited page and the whole message Parse must give for it.
struct Case {
  const char* name;
  bool legacy;  // which page is edited
  // Two edits let a case carry two faults and so show which is reported first. The replacement
  // text may hold a NUL, so those cases give the length explicitly: 9 bytes for the three of the p
  // tag, the NUL and the five of Drift. Without the length the string would end at the NUL.
  std::vector<Edit> edits;
  std::string expected;
};

// Anchors for the edits. They must match the fixture's bytes, line break included, so a change to
// the fixture's text may need a change here. An edit that inserts something puts the anchor back
// beside it.
const std::string body = "<body>\n";
// The start of a paragraph in the argument section; edits put elements before it or attributes
// into its tag.
const std::string drift = "<p>Drift";
const std::string bodyEnd = "</body>";
// Only the opening members, without the closing brace, so that an edit can put another member in
// front and leave the rest of the object alone.
const std::string metadataJSON = "{\"type\": \"paper\", \"title\": \"Lease Renewal Notes\"";
// The whole object, for the cases that replace it or wrap it in an array. The padded subject and
// the format_version of 7 matter to LegacyDocument, which finds the first trimmed and the second
// replaced by 2.
const std::string wholeJSON =
    "{\"type\": \"paper\", \"title\": \"Lease Renewal Notes\", \"subject\": \"  Systems  \", "
    "\"keywords\": [\"leases\"], \"authors\": [\"Dana Legacy\"], \"review\": {\"reviewer\": \"Fay\", "
    "\"result\": \"passed\", \"note\": \"ok\"}, \"pages\": 4, \"format_version\": 7}";
const std::string scriptTag = "<script id=\"paper-metadata\" type=\"application/json\">";
// It carries the same id as the legacy page's own script. Added to that page it is a duplicate id;
// added to the template page it is a second format marker.
const std::string legacyScript =
    "<script id=\"paper-metadata\" type=\"application/json\">{}</script>";
const std::string formatMeta = "<meta name=\"vesk-format\" content=\"3\">";

// Run through Parse by one test and through both Parse and Check by another, so a case added here
// is tested in both. The groups follow the order of the checks. The depth cases count the html and
// body elements: 2 + 254 divs make 256 open tags and pass, one more fails. In the built tree the
// text is a level too, so 2 + 253 + 1 is the deepest that passes. In the raw scan an end tag of
// another name still lowers the depth, which is how unclosed divs reach the tree check.
std::vector<Case> cases() {
  return {
      // The input: UTF-8 without NUL bytes.
      {"nul byte", true, {{drift, std::string("<p>\0Drift", 9)}}, "paper must be UTF-8 without NUL"},
      {"nul byte in a tag name", true, {{drift, std::string("<p\0>Drift", 9)}}, "paper must be UTF-8 without NUL"},
      {"stray continuation byte", true, {{drift, "<p>\xff" "Drift"}}, "paper must be UTF-8 without NUL"},
      {"overlong encoding", true, {{drift, "<p>\xc0\xaf" "Drift"}}, "paper must be UTF-8 without NUL"},
      {"surrogate", true, {{drift, "<p>\xed\xa0\x80" "Drift"}}, "paper must be UTF-8 without NUL"},
      {"truncated sequence", true, {{drift, "<p>\xe2\x82" "Drift"}}, "paper must be UTF-8 without NUL"},

      // The raw scan for repeated attribute names.
      {"id and ID", true, {{drift, "<p id=a ID=b>Drift"}}, "duplicate HTML attribute"},
      {"non-ASCII names differing in case", true, {{drift, "<p data-\u00c4=1 data-\u00e4=2>Drift"}},
       "duplicate HTML attribute"},
      {"name without value repeated", true, {{drift, "<p title lang=en title>Drift"}},
       "duplicate HTML attribute"},
      {"names after a stray equals sign", true, {{drift, "<p =title title=x>Drift"}},
       "duplicate HTML attribute"},
      {"duplicate on a void tag", true, {{drift, "<br class=a class=b><p>Drift"}},
       "duplicate HTML attribute"},
      {"duplicate in a self-closing tag", true, {{drift, "<br/ class=a/ class=b /><p>Drift"}},
       "duplicate HTML attribute"},
      {"repeated names inside quoted values", true,
       {{drift, "<p title='id=1 id=2' lang=\"id lang\" id=x>Drift"}}, accepted},
      {"slash inside an unquoted value", true, {{drift, "<p title=a/title>Drift"}}, accepted},
      {"attributes of end tags are not scanned", true, {{"Drift <em>d</em>", "Drift <em>d</em x x>"}}, accepted},
      {"raw scan before the tag count", false, {{"<head>", "<head id=a id=b><head>"}},
       "duplicate HTML attribute"},

      // Open depth in the raw scan: html and body are open before the divs.
      {"254 open divs", true, {{body, body + repeat("<div>", 254) + repeat("</div>", 254)}}, accepted},
      {"255 open divs", true, {{body, body + repeat("<div>", 255) + repeat("</div>", 255)}},
       "HTML nesting exceeds 256 levels"},
      {"self-closing divs stay open", true, {{body, body + repeat("<div/>", 255)}},
       "HTML nesting exceeds 256 levels"},
      {"300 list items without end tags", true, {{body, body + "<ul>" + repeat("<li>x", 300) + "</ul>"}},
       "HTML nesting exceeds 256 levels"},
      {"300 line breaks", true, {{drift, repeat("<br>", 300) + drift}}, accepted},
      {"depth before a later duplicate", true,
       {{body, body + repeat("<div>", 255) + "<p id=a id=a>"}}, "HTML nesting exceeds 256 levels"},
      {"duplicate before a later depth excess", true,
       {{body, body + "<p id=a id=a>" + repeat("<div>", 255)}}, "duplicate HTML attribute"},

      // Tags that occur exactly once.
      {"implied head", true, {{"<head>", ""}}, "expected exactly one head"},
      {"implied html and head", true, {{"<html lang=\"en\">", ""}, {"<head>", ""}},
       "expected exactly one html"},
      {"implied body", true, {{"<body>", ""}}, "expected exactly one body"},
      {"second body", true, {{drift, "<body>" + drift}}, "expected exactly one body"},
      {"second title", true, {{drift, "<title>x</title>" + drift}}, "expected exactly one title"},
      {"second html", false, {{"</body>", "<html></body>"}}, "expected exactly one html"},
      {"head checked before title", true,
       {{"<head>", ""}, {drift, "<title>x</title>" + drift}}, "expected exactly one head"},
      {"tags inside script text do not count", true,
       {{metadataJSON, "{\"x\": \"<title><body>\", \"type\": \"paper\", \"title\": \"Lease Renewal Notes\""}},
       accepted},

      // Depth of the built tree.
      {"deep tree of unclosed divs", true, {{body, body + repeat("<div></x>", 300)}},
       "HTML tree nesting exceeds 256 levels"},
      {"text at depth 256", true,
       {{body, body + repeat("<div>", 253) + "x" + repeat("</div>", 253)}}, accepted},
      {"text at depth 257", true,
       {{body, body + repeat("<div>", 254) + "x" + repeat("</div>", 254)}},
       "HTML tree nesting exceeds 256 levels"},
      {"tag counts before the tree", true,
       {{"<head>", ""}, {body, body + repeat("<div></x>", 300)}}, "expected exactly one head"},

      // The walk over the tree: doctype, foreign content, ids, meta fields, section names.
      {"doctype of another name", true, {{"<!DOCTYPE html>", "<!DOCTYPE xhtml>"}}, "expected HTML doctype"},
      {"doctype with identifiers", true,
       {{"<!DOCTYPE html>",
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">"}},
       accepted},
      {"upper-case doctype", true, {{"<!DOCTYPE html>", "<!doctype HTML>"}}, accepted},
      {"inline svg", true, {{drift, "<p><svg><circle r=1></circle></svg>Drift"}},
       "foreign namespaces are unsupported"},
      {"inline math", true, {{drift, "<p><math><mi>x</mi></math>Drift"}},
       "foreign namespaces are unsupported"},
      {"duplicate id", true, {{drift, "<p id=\"abstract\">Drift"}}, "duplicate element id"},
      {"empty ids repeat freely", true, {{drift, "<p id=\"\">x</p><p id=\"\">Drift"}}, accepted},
      {"second metadata script", true, {{drift, legacyScript + drift}}, "duplicate element id"},
      {"foreign element before a later duplicate id", true,
       {{"<p>Renew at half", "<p><svg></svg>Renew at half"}, {drift, "<p id=\"title\">Drift"}},
       "foreign namespaces are unsupported"},
      {"duplicate id before a later foreign element", true,
       {{"<p>Renew at half", "<p id=\"title\">Renew at half"}, {drift, "<p><svg></svg>Drift"}},
       "duplicate element id"},
      {"duplicate meta field", true,
       {{"<meta charset=\"utf-8\">", "<meta charset=\"utf-8\"><meta name=\"a\" content=\"1\"><meta name=\"a\">"}},
       "duplicate meta field"},
      {"meta names compare case included", true,
       {{"<meta charset=\"utf-8\">", "<meta charset=\"utf-8\"><meta name=\"a\"><meta name=\"A\">"}}, accepted},
      {"empty data-section anywhere", true, {{drift, "<div data-section=\"\"><p>Drift</p></div><p>x"}},
       accepted},
      {"section name on a div", true, {{drift, "<div data-section=\"title\"></div>" + drift}},
       "invalid or duplicate section"},
      {"unknown section name", true,
       {{"data-section=\"audit\"", "data-section=\"audit\"></section><section data-section=\"extra\""}},
       "invalid or duplicate section"},
      {"section name in other case", true,
       {{"data-section=\"audit\"", "data-section=\"Audit\""}}, "invalid or duplicate section"},
      {"repeated section", true,
       {{"data-section=\"audit\"", "data-section=\"audit\"></section><section data-section=\"audit\""}},
       "invalid or duplicate section"},

      // The document structure: the doctype comes first.
      {"no doctype", true, {{"<!DOCTYPE html>", ""}}, "missing HTML structure"},
      {"doctype after the html tag", true,
       {{"<!DOCTYPE html>\n<html lang=\"en\">", "<html lang=\"en\"><!DOCTYPE html>"}},
       "missing HTML structure"},

      // Format markers and the legacy metadata script.
      {"legacy script and a format meta", true,
       {{"<meta charset=\"utf-8\">", "<meta charset=\"utf-8\"><meta name=\"vesk-format\" content=\"\">"}},
       "conflicting format markers"},
      {"template page with a legacy script", false, {{"</head>", legacyScript + "</head>"}},
       "conflicting format markers"},
      {"metadata script of another type", true,
       {{scriptTag, "<script id=\"paper-metadata\" type=\"application/JSON\">"}},
       "invalid legacy metadata script"},
      {"metadata script without type", true, {{scriptTag, "<script id=\"paper-metadata\">"}},
       "invalid legacy metadata script"},
      {"metadata JSON null", true, {{wholeJSON, "null"}},
       "invalid legacy metadata JSON"},
      {"metadata JSON array", true, {{wholeJSON, "[" + wholeJSON + "]"}},
       "invalid legacy metadata JSON"},
      {"metadata JSON followed by text", true, {{"\"format_version\": 7}", "\"format_version\": 7} x"}},
       "invalid legacy metadata JSON"},
      {"metadata JSON broken", true, {{"\"format_version\": 7}", "\"format_version\": 7"}},
       "invalid legacy metadata JSON"},
      {"metadata JSON number out of range", true, {{"\"pages\": 4", "\"pages\": 1e999"}},
       "invalid legacy metadata JSON"},
      {"format value empty", false, {{formatMeta, "<meta name=\"vesk-format\" content=\"\">"}},
       "unknown or missing paper format"},
      {"format value 2", false, {{formatMeta, "<meta name=\"vesk-format\" content=\"2\">"}},
       "unknown or missing paper format"},
      {"format value 3.0", false, {{formatMeta, "<meta name=\"vesk-format\" content=\"3.0\">"}},
       "unknown or missing paper format"},
      {"format value 03", false, {{formatMeta, "<meta name=\"vesk-format\" content=\"03\">"}},
       "unknown or missing paper format"},
      {"format value with a space", false, {{formatMeta, "<meta name=\"vesk-format\" content=\"3 \">"}},
       "unknown or missing paper format"},
      {"no format marker", false, {{formatMeta, ""}}, "unknown or missing paper format"},

      // Required nonempty sections.
      {"section holding only an image", true,
       {{"<p>Reviewed: passed.</p>",
         "<p><img src=\"240301-007-02-beef42.png\" alt=\"Drift\" "
         "data-sha256=\"beef4200112233445566778899aabbccddeeff00112233445566778899aabbcc\"></p>"}},
       "missing nonempty section audit"},
      {"unregistered section", true, {{" data-section=\"keywords\"", ""}}, "missing nonempty section keywords"},
      {"first missing section in name order", true,
       {{" data-section=\"audit\"", ""}, {" data-section=\"title\"", ""}}, "missing nonempty section title"},
      {"sections before metadata", true,
       {{"\"type\": \"paper\"", "\"type\": \"bogus\""}, {" data-section=\"audit\"", ""}},
       "missing nonempty section audit"},

      // Metadata, checked before the references.
      {"metadata before references", true,
       {{"\"type\": \"paper\"", "\"type\": \"bogus\""}, {"href=\"#argument\"", "href=\"\""}},
       "invalid paper type"},

      // References of the sections, then stylesheets.
      {"section reference error", true, {{"href=\"#argument\"", "href=\"\""}}, "link or image missing URL"},
      {"section references before stylesheets", true,
       {{"href=\"#argument\"", "href=\"\""}, {"01-c0ffee.css", "01-c0ffee.CSS"}},
       "link or image missing URL"},
      {"stylesheet in upper case", true, {{"01-c0ffee.css", "01-c0ffee.CSS"}},
       "stylesheet must be a local CSS attachment"},
      {"stylesheet that is an image", true, {{"01-c0ffee.css", "01-c0ffee.png"}},
       "stylesheet must be a local CSS attachment"},
      {"external stylesheet", true, {{"240301-007-01-c0ffee.css", "https://example.org/a.css"}},
       "external references must be plain HTTP(S) anchors"},
      {"stylesheet pointing into the page", true, {{"240301-007-01-c0ffee.css", "#style"}},
       "invalid local navigation"},
  };
}

TEST(paper_parse, MessagesAndOrderOfChecks) {
  for (const Case& c : cases()) {
    std::string page = c.legacy ? legacyPage() : templatePage();
    page = editedFirst(std::move(page), c.edits);
    // Compares without stopping, so one run shows each case that fails, by name.
    EXPECT_EQ(outcome(page), c.expected) << c.name;
  }
}

// Check runs Parse's checks: its primary problem is Parse's refusal at the
// same place, or it finds none and gives the same metadata and format.
TEST(paper_parse, CheckAgreesWithParse) {
  // Valid pages come first and the edited ones follow, so that both outcomes of Check are
  // compared. The first member of the pair is only a label for failures.
  std::vector<std::pair<std::string, std::string>> pages = {
      {"legacy", legacyPage()}, {"template", templatePage()}, {"rich", fixture("template-rich.html")}};
  for (const Case& c : cases()) {
    pages.emplace_back(c.name, editedFirst(c.legacy ? legacyPage() : templatePage(), c.edits));
  }
  // The audit section of the legacy page with text that is or is not
  // visible: White_Space beyond ASCII, a comment, a style element (refused
  // before the sections are looked at), and a zero-width space, which is not
  // White_Space.
  for (std::string audit : {"<p> \xc2\xa0\xe3\x80\x80\n</p>", "<p><br>\xe2\x80\x83</p>",
                            "<p><!-- x --> </p>", "<p><style>p{}</style></p>",
                            "<p><b> </b><i>\xe2\x80\x8b</i></p>", "\n<p>x</p>"}) {
    // That paragraph is all the audit section holds, so the replacement alone decides whether the
    // section counts as nonempty. The text itself serves as the label.
    pages.emplace_back(audit, editFirst(legacyPage(), "<p>Reviewed: passed.</p>", audit));
  }
  for (const auto& [name, page] : pages) {
    auto parsed = paper::Parse(page);
    const paper::Verdict verdict = paper::Check(page);
    // Stops the test on a disagreement, because the code below reads Parse's message or its
    // document depending on which of the two it returned.
    ASSERT_EQ(verdict.valid(), parsed.ok()) << name;
    if (!parsed.ok()) {
      // For a refused page the message and its place are compared; there is no metadata to go on
      // with.
      testutil::expectPrimaryIsParses(page, verdict, name);
      continue;
    }
    EXPECT_EQ(support::Value(verdict.metadata), support::Value(parsed->Metadata)) << name;
    const auto version = parsed->Metadata.find("format_version");
    // Must hold before the iterator is dereferenced below.
    ASSERT_NE(version, parsed->Metadata.end()) << name;
    // Parse gives the format as a number in the metadata and Check gives it as a word: 2 goes with
    // "legacy", and the other accepted format with "template".
    EXPECT_EQ(verdict.format, *version->second.as<std::int64_t>() == 2 ? "legacy" : "template") << name;
  }
}

// Parse taking its bytes places a refusal where Parse reading them does,
// short pages (whose bytes live inside the string object) included.
TEST(paper_parse, BothFormsPlaceRefusalsAlike) {
  // Two short pages and one long one. Moving a short string copies its characters to another
  // address, while a long one hands over its buffer, so places have to be right in both
  // situations. In the first page the slashes separate attributes, and the name o occurs twice.
  for (std::string page : {std::string("<D/o/d/o/>"), std::string("<p a=1 A=2>"),
                           editFirst(legacyPage(), "<p>Drift", "<p a=1 a=2>Drift")}) {
    // The argument's type picks the form: a string_view is read, and the temporary string in the
    // next line is taken over.
    auto read = paper::Parse(std::string_view(page));
    auto taken = paper::Parse(std::string(page));
    ASSERT_FALSE(read.ok() || taken.ok()) << page;
    EXPECT_EQ(taken.error(), read.error()) << page;
    // Without this, two refusals with no place at all would compare equal and the test would prove
    // nothing.
    EXPECT_TRUE(read.place().known()) << page;
    EXPECT_EQ(taken.place().offset, read.place().offset) << page;
    // The offset alone is not enough: the attribute tells which one within the tag is meant.
    EXPECT_EQ(taken.place().attribute, read.place().attribute) << page;
  }
  // A tag the end of the input cuts off is no tag: nothing of this page is
  // left to place the refusal at.
  auto read = paper::Parse(std::string_view("<D/o/d/o/"));
  auto taken = paper::Parse(std::string("<D/o/d/o/"));
  // The same characters without the closing bracket. As no tag remains, the repeated attribute is
  // not seen, and the refusal comes from the count of html elements instead.
  EXPECT_EQ(read.error(), "expected exactly one html");
  EXPECT_EQ(taken.error(), read.error());
  EXPECT_FALSE(read.place().known());
  EXPECT_FALSE(taken.place().known());
}

TEST(paper_parse, ElementCountBoundary) {
  // The tags the fixture already has; the line breaks added below make up the difference to the
  // limit. They suit this because they have no end tag and do not deepen the nesting.
  size_t base = tagCount(legacyPage());
  // The subtractions below are unsigned: a base above the limit would wrap round to a huge count
  // instead of going negative.
  ASSERT_LT(base, 1000u);
  std::string atLimit = editFirst(legacyPage(), drift, repeat("<br>", 100000 - base) + drift);
  // Confirms by counting that the page has exactly the limit, so that the acceptance below really
  // tests the boundary.
  ASSERT_EQ(tagCount(atLimit), 100000u);
  EXPECT_EQ(outcome(atLimit), accepted);
  std::string overLimit = editFirst(legacyPage(), drift, repeat("<br>", 100001 - base) + drift);
  EXPECT_EQ(outcome(overLimit), "paper has too many elements");
  // The count is checked after the per-tag checks of the same tag.
  std::string duplicateLast =
      editFirst(legacyPage(), drift, repeat("<br>", 100000 - base) + "<br id=a id=b>" + drift);
  // This page has 100001 tags and a repeated attribute, so it breaks both rules; the attribute is
  // what gets reported.
  EXPECT_EQ(outcome(duplicateLast), "duplicate HTML attribute");
}

TEST(paper_parse, SizeBoundary) {
  // 32 * 1024 * 1024 bytes, the 32 MiB of the message below.
  const size_t limit = 33554432;
  std::string page = legacyPage();
  // Pad inside a comment, which every step ignores.
  std::string padded = editFirst(page, drift, "<!--" + std::string(limit - page.size() - 7, 'x') + "-->" + drift);
  // The comment's delimiters take 4 + 3 = 7 bytes, which is why 7 is subtracted from the padding.
  // The assertion keeps that sum honest should the edit change.
  ASSERT_EQ(padded.size(), limit);
  EXPECT_EQ(outcome(padded), accepted);
  // Subtracting 6 instead of 7 leaves one more x and so a page one byte over the limit.
  std::string over = editFirst(page, drift, "<!--" + std::string(limit - page.size() - 6, 'x') + "-->" + drift);
  ASSERT_EQ(over.size(), limit + 1);
  EXPECT_EQ(outcome(over), "paper exceeds 32 MiB");
  std::string overWithNul = over;
  // Overwrites a byte instead of inserting one, so the page stays one byte too long. It now breaks
  // both rules, and the message shows that the bytes are checked before the size.
  overWithNul[overWithNul.size() / 2] = '\0';
  EXPECT_EQ(outcome(overWithNul), "paper must be UTF-8 without NUL");
}

// Guards against a blow-up, not speed targets: each input takes about a
// second on a busy machine, built in full it takes minutes.
double seconds(std::string_view page, std::string& result) {
  // The outcome is handed back through the parameter, so that the caller checks the message of the
  // very run that was timed.
  return testutil::secondsFor([&] { result = outcome(page); });
}

TEST(paper_parse, TreeBuilderBombsAreStoppedQuickly) {
  std::string result;
  // End tags that close nothing keep the raw depth low while the tree deepens.
  std::string deep = editFirst(legacyPage(), body, body + repeat("<div></x>", 50000));
  // In the raw scan each div is balanced by the end tag after it, but the tree builder ignores an
  // end tag that matches nothing and keeps the div open. The tree would thus become 50000 levels
  // deep if it were built in full.
  EXPECT_LT(seconds(deep, result), 12.0 * testutil::slowdown);
  EXPECT_EQ(result, "HTML tree nesting exceeds 256 levels");

  // Misnested formatting elements with distinct attributes.
  std::string misnested;
  // Each round opens two elements and has two end tags that match neither, so the raw depth
  // returns to where it was. The classes differ because the HTML standard keeps at most three
  // identical formatting elements active; distinct ones all stay and are reopened in later
  // paragraphs.
  for (int i = 0; i < 20000; ++i) misnested += "<b class=c" + std::to_string(i) + ">x<p></x></x>";
  misnested = editFirst(legacyPage(), body, body + misnested);
  EXPECT_LT(seconds(misnested, result), 12.0 * testutil::slowdown);
  // Either the depth limit or the tree builder's own limit may stop this input first, and both are
  // a proper refusal.
  EXPECT_TRUE(result == "HTML tree nesting exceeds 256 levels" || result == "cannot parse HTML") << result;
}

TEST(paper_parse, ShallowReconstructionBombCannotBeParsed) {
  // 250 formatting elements stay active after their paragraph closes; each
  // later text rebuilds all of them. The node budget stops the tree builder.
  std::string bomb = "<p>";
  // With html, body and the paragraph these make 253 open tags, below the limit of 256, so that
  // the depth check does not refuse the page before the tree builder gets to it.
  for (int i = 0; i < 250; ++i) bomb += "<b class=c" + std::to_string(i) + ">";
  // Each of the 2500 paragraphs would get its own copies of the 250 elements, 625000 in all, out
  // of fewer than 3000 start tags. Neither the tag count nor the depth limit catches that.
  bomb += "</p>" + repeat("<p>x</p>", 2500) + repeat("</b>", 250);
  std::string page = editFirst(legacyPage(), body, body + bomb);
  EXPECT_EQ(outcome(page), "cannot parse HTML");
}

// Follows one legacy page through all that Parse returns: metadata, section HTML and text, ids,
// section nodes and references.
TEST(paper_parse, LegacyDocument) {
  auto result = paper::Parse(legacyPage());
  ASSERT_TRUE(result.ok()) << result.error();
  const paper::Document& d = *result;

  // Metadata: the JSON members, numbers as floats, format_version replaced,
  // subject trimmed.
  ASSERT_TRUE(d.Metadata.count("format_version"));
  // An integer, while numbers from the page's JSON come out as floating point, as the next line
  // shows for pages. The fixture itself says 7, so the 2 is Parse's own.
  EXPECT_EQ(d.Metadata.at("format_version"), support::Value(std::int64_t{2}));
  EXPECT_EQ(d.Metadata.at("pages"), support::Value(4.0));
  EXPECT_EQ(d.Metadata.at("subject"), support::Value("Systems"));
  EXPECT_EQ(d.Metadata.at("type"), support::Value("paper"));

  std::vector<std::string> names;
  for (const auto& [name, html] : d.Sections) names.push_back(name);
  // Compared in the order the iteration gives, which is alphabetical by section name.
  EXPECT_EQ(names, (std::vector<std::string>{"abstract", "argument", "audit", "conclusion", "keywords", "title"}));
  EXPECT_EQ(d.Text.size(), 6u);
  // Sections holds the markup inside the section element, without the element's own tags.
  EXPECT_EQ(d.Sections.at("title"), "<h1>Lease Renewal Notes</h1>");
  EXPECT_EQ(d.Text.at("keywords"), "leases");
  // Text holds the same content without markup: the em element around the d is gone and its letter
  // stays in the sentence.
  EXPECT_EQ(d.Text.at("argument"), "Drift d matters. See the protocol.");
  EXPECT_EQ(d.Sections.at("conclusion"), "<p>Renew at half; see <a href=\"#argument\">the argument</a>.</p>");

  // The ids are those of the whole page, the metadata script's among them, while nodes has an
  // entry only for each of the six sections.
  EXPECT_EQ(d.IDs.size(), 7u);
  EXPECT_TRUE(d.IDs.count("paper-metadata"));
  EXPECT_TRUE(d.IDs.count("audit"));
  ASSERT_EQ(d.nodes.size(), 6u);
  // For an element node, data is the tag name: the map leads from a section's name to its section
  // element.
  EXPECT_EQ(d.nodes.at("audit")->data, "section");

  // The checks below go by index and so depend on the order: grouped by section, here abstract,
  // conclusion and argument, with the stylesheet at the end.
  ASSERT_EQ(d.References.size(), 4u);
  const paper::Reference& cited = d.References[0];
  EXPECT_EQ(cited.Kind, "paper");
  EXPECT_EQ(cited.Target, "/vesk/240101-003-0a1b2c.html");
  EXPECT_EQ(cited.Strength, "weak");
  EXPECT_EQ(cited.Fragment, "sec 2");
  EXPECT_EQ(cited.Label, "the lease paper");
  EXPECT_EQ(cited.Section, "abstract");
  EXPECT_EQ(cited.SHA256, "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9");
  // A link within the page is of kind "navigation", and its fragment is the id it points to,
  // without the number sign.
  EXPECT_EQ(d.References[1].Kind, "navigation");
  EXPECT_EQ(d.References[1].Section, "conclusion");
  EXPECT_EQ(d.References[1].Fragment, "argument");
  EXPECT_EQ(d.References[2].Kind, "attachment");
  EXPECT_EQ(d.References[2].Section, "argument");
  EXPECT_EQ(d.References[2].Label, "");
  EXPECT_EQ(d.References[3].Kind, "attachment");
  EXPECT_EQ(d.References[3].Section, "stylesheet");
  // The page links the stylesheet by its bare file name; the target is the resolved path.
  // "stylesheet" stands in the section field although it names no section of the paper.
  EXPECT_EQ(d.References[3].Target, "/vesk/240301-007-01-c0ffee.css");
}

TEST(paper_parse, TemplateDocument) {
  auto result = paper::Parse(templatePage());
  ASSERT_TRUE(result.ok()) << result.error();
  const paper::Document& d = *result;
  // The value of the page's vesk-format element, stored as an integer like the legacy page's 2.
  EXPECT_EQ(d.Metadata.at("format_version"), support::Value(std::int64_t{3}));
  EXPECT_EQ(d.Sections.size(), 6u);
  EXPECT_EQ(d.Text.size(), 6u);
  // Needed before back() is called, which has no defined result on an empty list.
  ASSERT_FALSE(d.References.empty());
  EXPECT_EQ(d.References.back().Section, "stylesheet");
  // Looks at all references but the last, so together with the line above there is exactly one
  // stylesheet entry and it comes last. Writing the bound as i + 1 avoids subtracting from an
  // unsigned size.
  for (size_t i = 0; i + 1 < d.References.size(); ++i) EXPECT_NE(d.References[i].Section, "stylesheet");
}

// What Open keeps of an accepted paper in each mode; the bytes go to the
// tree unless only the verdict is asked for.
TEST(paper_parse, OpenKeepsWhatItsModeAsks) {
  // Both formats go through both modes, with a plain Parse of the same page as the measure.
  for (const std::string& page : {templatePage(), legacyPage()}) {
    auto built = paper::Parse(page);
    ASSERT_TRUE(built.ok()) << built.error();
    EXPECT_EQ(built->Sections.size(), 6u);
    EXPECT_EQ(built->Text.size(), 6u);

    // A copy, because Open in Tree mode takes the bytes out of the string it is given, as the
    // check for emptiness shows.
    std::string bytes = page;
    auto tree = paper::Open(bytes, paper::Sections::Tree);
    ASSERT_TRUE(tree.ok()) << tree.error();
    EXPECT_TRUE(bytes.empty());
    // In this mode no HTML or text is rendered per section; the nodes of the tree stand in for
    // them.
    EXPECT_TRUE(tree->Sections.empty());
    EXPECT_TRUE(tree->Text.empty());
    // Only the number is compared, since the two documents have separate trees and their nodes are
    // different objects.
    EXPECT_EQ(tree->nodes.size(), built->nodes.size());
    EXPECT_EQ(tree->Metadata, built->Metadata);
    EXPECT_EQ(tree->IDs, built->IDs);
    ASSERT_EQ(tree->References.size(), built->References.size());
    for (size_t i = 0; i < tree->References.size(); ++i) {
      EXPECT_EQ(tree->References[i].Target, built->References[i].Target);
    }

    // The string was emptied above and has to be filled again.
    bytes = page;
    auto checked = paper::Open(bytes, paper::Sections::Checked);
    ASSERT_TRUE(checked.ok()) << checked.error();
    // With only the verdict asked for, the caller keeps its bytes and gets no tree.
    EXPECT_EQ(bytes, page);
    EXPECT_EQ(checked->tree, nullptr);
    EXPECT_TRUE(checked->Sections.empty());
  }
}

TEST(paper_parse, ReferencesOfNestedLegacySectionsAreCollectedTwice) {
  // The audit section is taken out of its own place first. Otherwise the copy put inside the
  // argument section below would be a repeated section and the page would be refused.
  std::string page = editFirst(legacyPage(),
                          "<section id=\"audit\" data-section=\"audit\"><p>Reviewed: passed.</p></section>", "");
  // The link now lies in both sections, as audit is nested in argument, and each section collects
  // the references of everything inside it.
  page = editFirst(page, "<p>Drift <em>d</em> matters.</p>",
              "<p>Drift <em>d</em> matters.</p><section id=\"audit\" data-section=\"audit\">"
              "<p>Reviewed: <a href=\"#title\">passed</a>.</p></section>");
  auto result = paper::Parse(page);
  ASSERT_TRUE(result.ok()) << result.error();
  std::vector<std::string> sections;
  for (const paper::Reference& r : result->References) {
    // The fragment picks out the link added above from the page's other references.
    if (r.Fragment == "title") sections.push_back(r.Section);
  }
  EXPECT_EQ(sections, (std::vector<std::string>{"argument", "audit"}));
}

// Anchors nested through table cells each take the whole inner text as their
// label; a page whose labels add up to more than 32 MiB is refused instead of
// copying the text once per level.
TEST(paper_parse, NestedAnchorLabelsAreBounded) {
  auto nested = [](size_t textBytes) {
    // The piece is five bytes long, hence the division; the text has the requested size to within
    // a few bytes.
    std::string text = repeat("word ", textBytes / 5);
    // The table cells are what makes the nesting possible: a start tag of an anchor would
    // otherwise close the anchor still open.
    return editFirst(legacyPage(), "<p>Drift <em>d</em> matters.</p>",
                "<p>Drift <em>d</em> matters.</p><a href=\"#a\"><table><tr><td>"
                "<a href=\"#b\"><table><tr><td><a href=\"#c\">" + text +
                    "</a></td></tr></table></a></td></tr></table></a>");
  };
  auto small = paper::Parse(nested(1000));
  ASSERT_TRUE(small.ok()) << small.error();
  size_t labels = 0;
  for (const paper::Reference& r : small->References) {
    // The added anchors have one-letter fragments, which tells them from the page's own link to
    // the argument section.
    if (r.Kind == "navigation" && r.Fragment.size() == 1) ++labels;
  }
  // Shows that all three anchors survive the tree builder as nested ones. The refusal below
  // depends on it.
  EXPECT_EQ(labels, 3u);
  // Three labels of 12 MiB add up to 36 MiB and exceed the limit, while the page itself, at little
  // more than 12 MiB, stays below the limit on its size.
  EXPECT_EQ(outcome(nested(12 * 1024 * 1024)), "reference labels exceed 32 MiB");
}

TEST(paper_parse, ReferenceAsValue) {
  // The place is not printed.
  paper::Reference full{"/vesk/a.html", "/vesk/b.html", "strong", "f", "L", "paper", "abstract",
                        std::string(64, 'a'), support::Place{12, 1}};
  // Compares the encoded text, so the order of the members counts as well as their values.
  EXPECT_EQ(support::json::encodeCompact(paper::toValue(full)),
            "{\"source\":\"/vesk/a.html\",\"target\":\"/vesk/b.html\",\"strength\":\"strong\","
            "\"fragment\":\"f\",\"label\":\"L\",\"kind\":\"paper\",\"section\":\"abstract\",\"sha256\":\"" +
                std::string(64, 'a') + "\"}");
  paper::Reference navigation{"", "", "", "x", "see", "navigation", "audit", "", {}};
  // An empty strength and an empty sha256 are left out, whereas an empty source and target are
  // still written.
  EXPECT_EQ(support::json::encodeCompact(paper::toValue(navigation)),
            "{\"source\":\"\",\"target\":\"\",\"fragment\":\"x\",\"label\":\"see\",\"kind\":\"navigation\","
            "\"section\":\"audit\"}");
}

// What a page reads as: every section's HTML and text, and the metadata.
std::string readAs(const std::string& page) {
  // Puts everything into one string so that two pages can be compared at once and a failure prints
  // the difference.
  auto document = paper::Parse(page);
  // Two pages refused with the same message would read alike, so a test that needs valid pages has
  // to check that separately.
  if (!document.ok()) return "refused: " + document.error();
  std::string out = support::json::encodeCompact(support::Value(document->Metadata));
  for (const auto& [name, html] : document->Sections) out += "\n" + name + ": " + html;
  for (const auto& [name, text] : document->Text) out += "\n" + name + ": " + text;
  return out;
}

// A valueless attribute, white space and "/" before ">", as XHTML spells
// them, add no attribute: in each place the formats allow an attribute
// without a value, the page reads as the one that spells the value out as
// "", and Check finds it valid.
TEST(paper_parse, ValuelessAttributesBeforeASlashAddNothing) {
  // A different legacy fixture from the one legacyPage returns; the texts edited below stand in
  // this one.
  const std::string legacy = fixture("legacy.html");
  const std::string& page = templatePage();
  // The image cases move the alt attribute behind the digest, to the end of the tag, so they have
  // to match the digest's text in the page.
  const std::string templateDigest = "d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3";
  const std::string legacyDigest = "beef4200112233445566778899aabbccddeeff00112233445566778899aabbcc";
  const std::string details = "<details open /><summary>Sources</summary><p>NTP.</p></details>";
  // One edit of a base page. The base is held by reference, so the page it refers to has to
  // outlive the table; both do, one being static and the other local to this test.
  struct Slashed {
    const char* name;
    const std::string& base;
    std::string from;
    std::string slashed;  // with "/" before ">"
  } slashedCases[] = {
      {"template image alt", page, "alt=\"Latency by replica\" data-sha256=\"" + templateDigest + "\">",
       "data-sha256=\"" + templateDigest + "\" alt />"},
      {"template image alt without a space", page,
       "alt=\"Latency by replica\" data-sha256=\"" + templateDigest + "\">",
       "data-sha256=\"" + templateDigest + "\" alt/>"},
      {"template image title", page, "alt=\"Latency by replica\"", "alt=\"Latency by replica\" title /"},
      {"template paragraph title", page, "<p>A read waits", "<p title />A read waits"},
      {"template line break title", page, "waits for", "waits<br title />for"},
      {"template rule title", page, "<p>The method", "<hr title /><p>The method"},
      {"template link title", page, "<a href=\"#argument\">", "<a href=\"#argument\" title />"},
      {"template heading title", page, "<h2>Argument</h2>", "<h2 title\t/ >Argument</h2>"},
      {"legacy image alt", legacy, "alt=\"Drift over time\" data-sha256=\"" + legacyDigest + "\">",
       "data-sha256=\"" + legacyDigest + "\" alt />"},
      {"legacy details open", legacy, "<p>Clock sources", details + "\n<p>Clock sources"},
      {"legacy paragraph class", legacy, "<p>A holder", "<p class />A holder"},
      {"legacy figure title", legacy, "<figure>", "<figure title\n/>"},
  };
  for (const Slashed& c : slashedCases) {
    const std::string slashed = editFirst(c.base, c.from, c.slashed);
    // The same page with the value written out and no "/".
    std::string spelled = c.slashed;
    // Derives the spelled-out form from the slashed one, so the two cannot differ in anything but
    // the attribute's ending. The inner list has the endings used in the table above; a case with
    // a new ending needs it added there.
    for (std::string_view attribute : {" alt", " title", " open", " class"}) {
      for (std::string_view end : {" />", "/>", " /", "\t/ >", "\n/>"}) {
        const std::string old = std::string(attribute) + std::string(end);
        if (const size_t at = spelled.find(old); at != std::string::npos) {
          // Puts an empty quoted value in place of the ending. The closing bracket is written back
          // only if the matched ending contained it; in a case such as the template image title it
          // is still in the page after the edited text.
          spelled.replace(at, old.size(), std::string(attribute) + "=\"\"" + (end.back() == '>' ? ">" : ""));
        }
      }
    }
    for (std::string_view slash : {" /", "\t/", "\n/", "/>"}) {
      // Catches an ending the loops above did not know. Without this the slashed page would be
      // compared with itself and the case would pass without testing anything.
      ASSERT_EQ(spelled.find(slash), std::string::npos) << c.name << ": " << spelled;
    }
    // Checked apart from the comparison, because readAs gives equal strings for two pages refused
    // alike.
    EXPECT_EQ(outcome(slashed), accepted) << c.name;
    EXPECT_EQ(readAs(slashed), readAs(editFirst(c.base, c.from, spelled))) << c.name;
    const paper::Verdict verdict = paper::Check(slashed);
    EXPECT_TRUE(verdict.valid()) << c.name << ": " << (verdict.errors.empty() ? "" : verdict.errors[0].message);
  }
}

// The end of the input inside a tag, a comment or a doctype: the tag is
// dropped, the comment and the doctype are kept, as the standard reads
// them; the text of the paper stays that of the page without them.
TEST(paper_parse, PagesCutOffAfterTheirEnd) {
  // Each ending is appended after the complete page, so whatever it leaves behind comes after the
  // sections.
  for (const std::string& base : {templatePage(), fixture("legacy.html")}) {
    const std::string whole = readAs(base);
    // The input ends at different points: in a tag name, inside quoted and unquoted values, after
    // an attribute name, in end tags, and in comments and doctypes with and without content.
    for (std::string_view end : {"<p", "<p class=\"x", "<p class=x", "<img src=\"a.png\" alt ", "</p", "</html ",
                                 "<!--", "<!-- note --", "<!----", "<!----!", "<!DOCTYPE", "<!DOCTYPE html"}) {
      EXPECT_EQ(readAs(base + std::string(end)), whole) << end;
      EXPECT_TRUE(paper::Check(base + std::string(end)).valid()) << end;
    }
    // Text before a tag cut off stays text, without the tag's name.
    EXPECT_EQ(readAs(base + "x<p"), readAs(base + "x"));
    // Measured against the page with only the x added, since here the x is text that stays and
    // just the unfinished tag after it must vanish.
    EXPECT_EQ(readAs(base + "x</p"), readAs(base + "x"));
  }
  // An empty end tag in the text makes nothing.
  const std::string page = templatePage();
  // Once in the middle of the sentence and once after its last word: the words around it are
  // neither split nor changed.
  EXPECT_EQ(readAs(editFirst(page, "A read waits", "A read </>waits")), readAs(page));
  EXPECT_EQ(readAs(editFirst(page, "A read waits", "A read waits</>")), readAs(page));
}

// Where the HTML library's tree builder differs from the standard's, the
// input holds an element that both formats refuse wherever it stands, so
// that a page with it is refused with either tree: no valid paper reads
// otherwise because of these differences.
TEST(paper_parse, TreeBuilderDifferencesConcernRefusedElementsOnly) {
  const std::string legacy = fixture("legacy.html");
  for (const std::string& base : {templatePage(), legacy}) {
    for (const testutil::TreeDifference& d : testutil::treeDifferences) {
      // Makes sure that the listed input really contains the element said to be refused. The
      // closing bracket is left off the search so that a tag with attributes is found too.
      ASSERT_NE(d.data.find("<" + std::string(d.element)), std::string_view::npos) << d.data;
      // The element alone, with nothing unusual around it, is tried before the full input. Its
      // refusal shows that the element is reason enough, however the tree around it is built.
      const std::string element = "<" + std::string(d.element) + ">x</" + std::string(d.element) + ">";
      for (const std::string& inserted : {element, std::string(d.data)}) {
        // Inserted into the argument section, where ordinary content is allowed, so that the place
        // is not what the refusal is about.
        const std::string page = editFirst(base, "<h2>Argument</h2>", "<h2>Argument</h2>\n<p>" + inserted);
        // Only the refusal matters here and not its message, which may depend on the inserted
        // input.
        EXPECT_NE(outcome(page), accepted) << d.file << ": " << inserted;
        EXPECT_FALSE(paper::Check(page).valid()) << d.file << ": " << inserted;
      }
    }
  }
}

}  // namespace
