/*
 * Pins which legacy pages paper::Parse accepts and the exact message it gives for the others. Each
 * table case edits a copy of one valid fixture, parses it and compares the result through run, so
 * a case shows the effect of its edits alone. Parse stops at one refusal, and many cases therefore
 * hold two faults to fix which rule is tested first. The metadata tests also read the parsed map,
 * where some values come from the parser and not from the page's JSON.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/testutil.h"
#include "paper/paper.h"

namespace {

// The digest's first six digits, beef42, are also the last part of the file name in image below,
// so the reference agrees with its own pin. Change the two together.
const std::string digest = "beef4200112233445566778899aabbccddeeff00112233445566778899aabbcc";
const std::string image =
    "<img src=\"240301-007-02-beef42.png\" alt=\"x\" data-sha256=\"" + digest + "\">";

using testutil::accepted;
using testutil::Edit;

// Hides the name of the testutil function it calls, so the tests here always start from the legacy
// page.
std::string fixture() { return testutil::fixture("legacy.html"); }

// Insertion points in the fixture.
const std::string headEnd = "</head>";
// The whole opening tag, so that a case can replace it to add, drop or reorder attributes. These
// strings are searched for in the fixture, and a change to its wording must be repeated here.
const std::string metadataScript = "<script id=\"paper-metadata\" type=\"application/json\">";
const std::string abstractParagraph = "<p>Lease holders renew early";
const std::string conclusionParagraph = "<p>Renew after half the lease;";
// Cases that add an element after this paragraph repeat it in the replacement, which keeps the
// audit section filled. Cases that replace it outright supply other content for the section.
const std::string auditParagraph = "<p>Reviewed by Fay Reader: passed.</p>";
const std::string mainStart = "<main>";
const std::string stylesheetLink = "<link rel=\"stylesheet\"";
const std::string headTitle = "<title>Clock Skew in Lease Renewal</title>";

struct Case {
  std::string name;
  std::vector<Edit> edits;
  std::string error;  // the message, or accepted
};

// Each case starts from a fresh fixture, so edits do not add up from one to the next. The ASSERT
// returns from this function when a faulty page is accepted, which skips the rest of the table; a
// wrong message or an unexpected refusal lets the later cases run.
void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string page = testutil::editedOnce(fixture(), c.edits);
    const auto result = paper::Parse(page);
    if (c.error == accepted) {
      EXPECT_TRUE(result.ok()) << c.name << ": " << result.error();
    } else {
      ASSERT_FALSE(result.ok()) << c.name << " was accepted";
      EXPECT_EQ(result.error(), c.error) << c.name;
    }
  }
}

TEST(paper_legacy, FixtureIsValid) {
  const auto result = paper::Parse(fixture());
  ASSERT_TRUE(result.ok()) << result.error();
  const support::Map& m = result->Metadata;
  ASSERT_TRUE(m.count("format_version"));
  // The format version is an integer, while numbers read from the page's JSON are doubles, hence
  // 4.0 for pages in the next check. The types matter to the comparison as written.
  EXPECT_EQ(m.at("format_version"), support::Value(std::int64_t{2}));
  EXPECT_EQ(m.at("pages"), support::Value(4.0));
  EXPECT_EQ(m.at("subject"), support::Value("Distributed systems"));
  EXPECT_EQ(m.at("keywords"), support::Value(support::List{support::Value("leases"), support::Value("clocks")}));
}

// An attribute whose name begins with "on" counts as a handler, even the harmless "one", and so
// does ONLOAD in capitals. When a tag has two bad attributes the first one written gives the
// message. On a paragraph the values of data-cite and data-sha256 are not checked: "x" passes as a
// digest.
TEST(paper_legacy, Attributes) {
  const std::string unsafe = "unsafe legacy attribute";
  const std::string unsupported = "unsupported legacy attribute";
  run({
      {"onclick", {{abstractParagraph, "<p onclick=\"go()\">Lease holders renew early"}}, unsafe},
      {"style attribute", {{abstractParagraph, "<p style=\"color:red\">Lease holders renew early"}}, unsafe},
      {"upper-case handler", {{abstractParagraph, "<p ONLOAD=\"go()\">Lease holders renew early"}}, unsafe},
      {"any key beginning with on", {{abstractParagraph, "<p one=\"1\">Lease holders renew early"}}, unsafe},
      {"made-up data attribute", {{abstractParagraph, "<p data-x=\"1\">Lease holders renew early"}}, unsupported},
      {"aria attribute", {{abstractParagraph, "<p aria-label=\"x\">Lease holders renew early"}}, unsupported},
      {"allowed attributes",
       {{abstractParagraph, "<p class=\"x\" lang=\"en\" dir=\"ltr\" title=\"t\">Lease holders renew early"}},
       accepted},
      {"typed attributes on a paragraph",
       {{abstractParagraph, "<p data-cite=\"weak\" data-sha256=\"x\">Lease holders renew early"}},
       accepted},
      {"first attribute in source order decides (unsupported)",
       {{abstractParagraph, "<p data-x=\"1\" onclick=\"go()\">Lease holders renew early"}},
       unsupported},
      {"first attribute in source order decides (unsafe)",
       {{abstractParagraph, "<p onclick=\"go()\" data-x=\"1\">Lease holders renew early"}},
       unsafe},
  });
}

// Scripts have a message of their own, and a JSON script without the metadata id gets it too. The
// last two cases put a bad attribute on a bad element, and the element is what gets reported. The
// long accepted case gathers the permitted elements in one page, so its failure message has to
// tell which one was refused.
TEST(paper_legacy, Elements) {
  const std::string element = "unsupported legacy element";
  const std::string scripts = "executable scripts unsupported";
  run({
      {"style element in the head", {{headEnd, "<style>p{}</style></head>"}}, element},
      {"base in the head", {{headEnd, "<base href=\"x\"></head>"}}, element},
      {"iframe", {{auditParagraph, auditParagraph + "<iframe></iframe>"}}, element},
      {"object", {{auditParagraph, auditParagraph + "<object></object>"}}, element},
      {"form", {{auditParagraph, auditParagraph + "<form></form>"}}, element},
      {"template", {{auditParagraph, auditParagraph + "<template><p>x</p></template>"}}, element},
      {"noscript", {{auditParagraph, auditParagraph + "<noscript>x</noscript>"}}, element},
      {"u", {{auditParagraph, "<p><u>Reviewed</u>.</p>"}}, element},
      {"allowed inline and block elements",
       {{auditParagraph,
         "<div><p><span>a</span> <b>b</b> <i>c</i> <s>d</s> <sub>e</sub> <sup>f</sup> <small>g</small> "
         "<strong>h</strong> <time datetime=\"2025-01-01\">i</time></p><hr><br>"
         "<blockquote><p>j</p></blockquote><pre><code>k</code></pre>"
         "<dl><dt>l</dt><dd>m</dd></dl><ol start=\"3\"><li>n</li></ol>"
         "<details open><summary>o</summary>p</details>"
         "<table><caption>q</caption><thead><tr><th scope=\"col\">r</th></tr></thead>"
         "<tbody><tr><td colspan=\"1\" rowspan=\"1\">s</td></tr></tbody><tfoot><tr><td>t</td></tr></tfoot>"
         "</table><header>u</header></div>"}},
       accepted},
      {"ordinary script", {{auditParagraph, auditParagraph + "<script>go()</script>"}}, scripts},
      {"JSON script", {{auditParagraph, auditParagraph + "<script type=\"application/json\">{}</script>"}}, scripts},
      {"script in the head", {{headEnd, "<script src=\"x.js\"></script></head>"}}, scripts},
      {"script rule before attribute rules",
       {{auditParagraph, auditParagraph + "<script onload=\"go()\"></script>"}},
       scripts},
      {"element rule before attribute rules",
       {{auditParagraph, auditParagraph + "<iframe style=\"x\"></iframe>"}},
       element},
  });
}

// The general attribute rules run before the script's own rule. A handler or unknown name
// therefore gets the general message, and only names that are fine on other elements, such as
// class and lang, reach the message about the metadata script. The order of id and type does not
// matter.
TEST(paper_legacy, MetadataScriptAttributes) {
  const std::string m = "invalid metadata script attributes";
  run({
      {"class", {{metadataScript, "<script id=\"paper-metadata\" type=\"application/json\" class=\"m\">"}}, m},
      {"lang", {{metadataScript, "<script lang=\"en\" id=\"paper-metadata\" type=\"application/json\">"}}, m},
      {"handler reported as unsafe",
       {{metadataScript, "<script id=\"paper-metadata\" type=\"application/json\" onload=\"go()\">"}},
       "unsafe legacy attribute"},
      {"unknown attribute reported as unsupported",
       {{metadataScript, "<script id=\"paper-metadata\" type=\"application/json\" data-x=\"1\">"}},
       "unsupported legacy attribute"},
      {"type before id", {{metadataScript, "<script type=\"application/json\" id=\"paper-metadata\">"}}, accepted},
  });
}

// Placement counts for links of each kind, even one to a section of the same page. Inside a
// section the depth is free, as the image within a div shows. The last two cases break an
// attribute rule as well as the placement rule, and the attribute rule wins.
TEST(paper_legacy, ReferencesOnlyInsideSections) {
  const std::string m = "legacy reference outside disclosure sections";
  run({
      {"image in the body", {{mainStart, image + mainStart}}, m},
      {"external link in the body", {{mainStart, "<a href=\"https://example.org/\">x</a>" + mainStart}}, m},
      {"navigation link in the body", {{mainStart, "<p><a href=\"#abstract\">x</a></p>" + mainStart}}, m},
      {"image in a div in the abstract",
       {{abstractParagraph, "<div>" + image + "</div>" + abstractParagraph}},
       accepted},
      {"attribute rules first", {{mainStart, "<img data-x=\"1\" src=\"x.png\">" + mainStart}},
       "unsupported legacy attribute"},
      {"handler before placement", {{mainStart, "<a onclick=\"go()\" href=\"#abstract\">x</a>" + mainStart}},
       "unsafe legacy attribute"},
  });
}

TEST(paper_legacy, HeadElements) {
  const std::string refresh = "meta refresh unsupported";
  const std::string outside = "legacy head element outside head";
  const std::string stylesheet = "legacy link must be stylesheet";
  // The refresh value is compared with case folding wide enough that U+017F, the long s, equals s.
  // The rel value must be exactly "stylesheet", with no folding and no second word. In the body,
  // refresh is reported before placement, and placement before a wrong rel. The title case first
  // removes the head's title, since a second title would be refused by the count of titles
  // instead.
  run({
      {"refresh", {{headEnd, "<meta http-equiv=\"refresh\" content=\"0\"></head>"}}, refresh},
      {"REFRESH", {{headEnd, "<meta http-equiv=\"REFRESH\" content=\"0\"></head>"}}, refresh},
      {"Refresh", {{headEnd, "<meta http-equiv=\"Refresh\" content=\"0\"></head>"}}, refresh},
      {"refresh with a long s", {{headEnd, "<meta http-equiv=\"refre\u017fh\" content=\"0\"></head>"}}, refresh},
      {"other http-equiv", {{headEnd, "<meta http-equiv=\"content-language\" content=\"en\"></head>"}}, accepted},
      {"meta in a section", {{auditParagraph, auditParagraph + "<meta name=\"x\" content=\"y\">"}}, outside},
      {"title in the body", {{headTitle, ""}, {auditParagraph, auditParagraph + "<title>T</title>"}}, outside},
      {"refresh in the body",
       {{auditParagraph, auditParagraph + "<meta http-equiv=\"refresh\" content=\"0\">"}},
       refresh},
      {"icon", {{stylesheetLink, "<link rel=\"icon\""}}, stylesheet},
      {"Stylesheet", {{stylesheetLink, "<link rel=\"Stylesheet\""}}, stylesheet},
      {"alternate stylesheet", {{stylesheetLink, "<link rel=\"alternate stylesheet\""}}, stylesheet},
      {"no rel", {{stylesheetLink, "<link"}}, stylesheet},
      {"link in the body",
       {{auditParagraph, auditParagraph + "<link rel=\"icon\" href=\"240301-007-01-c0ffee.css\">"}},
       outside},
  });
}

// The walk goes through the tree in document order, with a parent's attributes before its
// children: data-x on the paragraph hides the iframe inside it. Structure is checked before that
// walk, so the repeated id in the audit section is reported although the handler in the abstract
// comes earlier.
TEST(paper_legacy, FirstViolationInDocumentOrder) {
  run({
      {"head before body",
       {{headEnd, "<style></style></head>"}, {abstractParagraph, "<p onclick=\"go()\">Lease holders renew early"}},
       "unsupported legacy element"},
      {"abstract before conclusion",
       {{abstractParagraph, "<p onclick=\"go()\">Lease holders renew early"},
        {conclusionParagraph, "<p data-x=\"1\">Renew after half the lease;"}},
       "unsafe legacy attribute"},
      {"parent before child",
       {{abstractParagraph, "<p data-x=\"1\"><iframe></iframe>Lease holders renew early"}},
       "unsupported legacy attribute"},
      {"structure errors come first",
       {{abstractParagraph, "<p onclick=\"go()\">Lease holders renew early"},
        {auditParagraph, "<p id=\"abstract\">Reviewed.</p>"}},
       "duplicate element id"},
  });
}

TEST(paper_legacy, MetadataRulesApplyToTheJSON) {
  // Includes the trailing comma and line feed, so that replacing it with nothing leaves valid
  // JSON.
  const std::string subject = "\"subject\": \"Distributed systems\",\n";
  const std::string keywords = "\"keywords\": [\"leases\", \"clocks\"],";
  const std::string type = "\"type\": \"paper\",";
  // A null subject is refused, although a missing one is filled in below. The period is examined
  // for a newsletter but not for a paper, where even the number 7 passes. The weekly period runs
  // from a Monday to the Sunday six days later, across the end of a year. Review results are not
  // trimmed: " passed" is invalid.
  run({
      {"keywords as one string", {{keywords, "\"keywords\": \"leases\","}}, "invalid keywords"},
      {"numeric keyword", {{keywords, "\"keywords\": [\"leases\", 1],"}}, "invalid keyword"},
      {"empty keywords", {{keywords, "\"keywords\": [],"}}, "empty keywords"},
      {"null subject", {{subject, "\"subject\": null,\n"}}, "invalid subject"},
      {"type in capitals", {{type, "\"type\": \"Paper\","}}, "invalid paper type"},
      {"newsletter without period", {{type, "\"type\": \"newsletter\","}}, "newsletter needs period"},
      {"weekly newsletter",
       {{type, "\"type\": \"newsletter\", \"period\": {\"cadence\": \"weekly\", "
               "\"start\": \"2024-12-30\", \"end\": \"2025-01-05\"},"}},
       accepted},
      {"malformed period of a paper", {{type, "\"type\": \"paper\", \"period\": 7,"}}, accepted},
      {"review result checked", {{"\"result\": \"passed\"", "\"result\": \" passed\""}},
       "invalid review result"},
  });

  // One page covers three outcomes: a missing subject gets the default text, the page's own
  // format_version of 7 is overridden by 2, and an unknown member is kept.
  const auto result = paper::Parse(testutil::editedOnce(
      fixture(), {{subject, ""}, {type, type + " \"format_version\": 7, \"extra\": [true, null, {\"n\": 1e3}],"}}));
  ASSERT_TRUE(result.ok()) << result.error();
  const support::Map& m = result->Metadata;
  EXPECT_EQ(m.at("subject"), support::Value("未分类"));
  EXPECT_EQ(m.at("format_version"), support::Value(std::int64_t{2}));
  support::Map inner;
  // Nested values survive with their types, and 1e3 is read as the double 1000.
  inner["n"] = 1000.0;
  EXPECT_EQ(m.at("extra"), support::Value(support::List{support::Value(true), support::Value(nullptr),
                                                        support::Value(std::move(inner))}));
}

}  // namespace
