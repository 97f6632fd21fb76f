/*
 * Checks how paper::reference turns a single a, img or link element into a paper, attachment or
 * navigation reference, into no reference, or into one exact error message. Elements are built by
 * hand through Nodes, and rejected inputs go through expectErrors as tables of element and
 * message. Because a URL can break several rules at once, the tables also pin which check answers
 * first: raw characters, then URL syntax, and, for local files, citation type before digest. A
 * seeded random test then combines URL pieces and checks the shape of each answer. The last two
 * tests edit a whole page and run paper::Parse, which fixes the order of collected references and
 * which error is reported first.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/testutil.h"
#include "paper/paper.h"
#include "paper/rules.h"

namespace {

using html::Attribute;
using html::Kind;
using html::Node;

const std::string paperFile = "240101-003-0a1b2c.html";
// The short hash in this name, abcdef, differs from the first six digits of digest, 0a1b2c, yet
// the tests expect the pair to be accepted. The reference step therefore does not compare a name
// with its digest.
const std::string attachmentFile = "240101-003-01-abcdef.png";
// Full lower-case SHA-256 text of 64 hex digits; the length matters because tests cut or extend it
// by one character to get 63 and 65.
const std::string digest = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9";

// Builds small element trees by hand: one element, optionally holding text.
class Nodes {
 public:
  // Adds the element without a parent, so elements built by the same Nodes object do not affect
  // each other. The returned node belongs to tree_, so the Nodes object has to outlive its use.
  // With empty text no text child is created at all, which is how the tests get elements with an
  // empty label.
  const Node* element(const std::string& tag, std::vector<std::pair<std::string, std::string>> attributes,
                      const std::string& text = "") {
    std::vector<Attribute> list;
    for (auto& [key, value] : attributes) list.push_back(Attribute{"", key, value});
    Node* e = tree_.add(Kind::Element, tag, nullptr, list);
    if (!text.empty()) tree_.add(Kind::Text, text, e);
    return e;
  }

 private:
  html::Tree tree_;
};

// One rejected element: the tag and attributes to build, and the complete message expected,
// compared for equality and not as a substring.
struct ErrorCase {
  std::string tag;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string error;
};

// Builds each case with the text "label" and the section "abstract", so only the tag and
// attributes vary. The ASSERT leaves this helper at the first accepted case and skips the rest of
// its table, but the calling test goes on after the call.
void expectErrors(const std::vector<ErrorCase>& cases) {
  Nodes nodes;
  for (const ErrorCase& c : cases) {
    // Rebuilds the element as markup for the failure message, since a failure is reported at a
    // line of this helper and would not show which table row caused it.
    std::string label = "<" + c.tag;
    for (const auto& [key, value] : c.attributes) label += " " + key + "=\"" + value + "\"";
    label += ">";
    const auto result = paper::reference(nodes.element(c.tag, c.attributes, "label"), "abstract");
    ASSERT_FALSE(result.ok()) << label << " was accepted";
    EXPECT_EQ(result.error(), c.error) << label;
  }
}

// An img takes its URL from src, while a and link take it from href. The other attribute is not
// used as a fallback, and an empty href counts as missing.
TEST(paper_reference, MissingURL) {
  const std::string m = "link or image missing URL";
  expectErrors({
      {"img", {}, m},
      {"img", {{"href", attachmentFile}, {"data-sha256", digest}}, m},
      {"a", {}, m},
      {"a", {{"href", ""}}, m},
      {"a", {{"src", "#x"}}, m},
      {"link", {{"rel", "stylesheet"}}, m},
  });
}

TEST(paper_reference, RawCharacterChecksComeBeforeParsing) {
  const std::string ws = "URL must encode whitespace";
  const std::string bs = "backslash in URL";
  // Two literals need care when edited. "\x7f" is split from "b" because a hex escape would take
  // the b as another digit, and the NUL row passes the length 4 because the string would otherwise
  // end at the NUL.
  expectErrors({
      {"a", {{"href", "#a b"}}, ws},
      {"a", {{"href", "#a\tb"}}, ws},
      {"a", {{"href", "#a\nb"}}, ws},
      {"a", {{"href", "#a\u00a0b"}}, ws},  // no-break space
      {"a", {{"href", "#a\u3000b"}}, ws},  // ideographic space
      {"a", {{"href", "#a\u2028b"}}, ws},
      {"a", {{"href", "#a\u0085b"}}, ws},
      {"a", {{"href", "#a\u0080b"}}, ws},  // C1 control
      {"a", {{"href", "#a\u009fb"}}, ws},
      {"a", {{"href", "#a\x7f" "b"}}, ws},
      {"a", {{"href", std::string("#a\0b", 4)}}, ws},
      {"a", {{"href", "https://example.org/a b"}}, ws},
      {"a", {{"href", "a\\ b"}}, ws},  // white space is tested first
      {"a", {{"href", "a\\b"}}, bs},
      {"a", {{"href", "https://example.org\\x"}}, bs},
      {"a", {{"href", "%zz\\"}}, bs},  // before parsing
  });
}

// Escapes are checked in the path and in the fragment: "%4" is cut short and "%g1" has a non-hex
// digit. In "1a:b" the part before the colon cannot be a scheme, because a scheme must start with
// a letter.
TEST(paper_reference, MalformedReferencesAreInvalid) {
  const std::string m = "invalid URL";
  expectErrors({
      {"a", {{"href", "%zz"}}, m},
      {"a", {{"href", "240101-003-01-abcdef.png%4"}}, m},
      {"a", {{"href", "#%"}}, m},
      {"a", {{"href", "#a%g1"}}, m},
      {"a", {{"href", "https://example.org:80x/"}}, m},
      {"a", {{"href", "https://[::1/"}}, m},
      {"a", {{"href", "1a:b"}}, m},  // colon in the first segment of a relative path
  });
}

// An accepted external link is a success holding an empty optional: nothing is wrong, but there is
// nothing to record. The scheme is matched without regard to case, and unrelated attributes such
// as title do no harm.
TEST(paper_reference, ExternalLinks) {
  Nodes nodes;
  for (const std::string href :
       {"https://example.org/quorum", "http://example.org", "HTTPS://Example.org/x?q=1#f",
        "https://example.org/路径/文件#片段", "hTTp://example.org:8080/"}) {
    const auto result = paper::reference(nodes.element("a", {{"href", href}, {"title", "t"}}, "x"), "argument");
    ASSERT_TRUE(result.ok()) << href << ": " << result.error();
    EXPECT_FALSE(result->has_value()) << href;
  }
  const std::string m = "external references must be plain HTTP(S) anchors";
  expectErrors({
      {"a", {{"href", "https://example.org/"}, {"data-sha256", digest}}, m},
      {"a", {{"href", "https://example.org/"}, {"data-sha256", ""}}, m},
      {"a", {{"href", "https://example.org/"}, {"data-cite", "strong"}}, m},
      {"a", {{"href", "https://example.org/"}, {"data-cite", ""}}, m},
      {"img", {{"src", "https://example.org/x.png"}}, m},
      {"link", {{"rel", "stylesheet"}, {"href", "https://example.org/x.css"}}, m},
      {"a", {{"href", "https://user@example.org/"}}, m},
      {"a", {{"href", "https://user:pw@example.org/"}}, m},
      {"a", {{"href", "https://@example.org/"}}, m},
      {"a", {{"href", "https:///path"}}, m},
      {"a", {{"href", "http:example.org"}}, m},
      {"a", {{"href", "https:"}}, m},
  });
}

// Covers other schemes, a host without a scheme, and local names with a query. A bare trailing "?"
// counts as a query. The paper rows carry a valid citation and digest, so the query is their only
// fault.
TEST(paper_reference, UnsupportedReferences) {
  const std::string m = "unsupported reference URL";
  expectErrors({
      {"a", {{"href", "mailto:someone@example.org"}}, m},
      {"a", {{"href", "data:text/plain,hello"}}, m},
      {"img", {{"src", "data:image/png;base64,AAAA"}}, m},
      {"a", {{"href", "javascript:alert(1)"}}, m},
      {"a", {{"href", "ftp://example.org/x"}}, m},
      {"a", {{"href", "file:///etc/passwd"}}, m},
      {"a", {{"href", "//example.org/" + paperFile}}, m},
      {"a", {{"href", paperFile + "?x=1"}, {"data-cite", "strong"}, {"data-sha256", digest}}, m},
      {"a", {{"href", paperFile + "?"}, {"data-cite", "strong"}, {"data-sha256", digest}}, m},
      {"img", {{"src", attachmentFile + "?"}, {"data-sha256", digest}}, m},
      {"a", {{"href", "?"}}, m},
  });
}

// A link within the page yields only a fragment, label and section; the other text fields checked
// here stay empty.
TEST(paper_reference, Navigation) {
  Nodes nodes;
  struct Case {
    std::string href, fragment;
  };
  // The fragment is split off before it is decoded, and decoded once: "#%23" gives "#", and the
  // "?" in "#x?y" stays part of the fragment instead of starting a query.
  for (const Case& c : std::vector<Case>{{"#argument", "argument"},
                                         {"#caf%C3%A9", "café"},
                                         {"#sec%202", "sec 2"},
                                         {"#x?y", "x?y"},
                                         {"#章节", "章节"},
                                         {"#%23", "#"}}) {
    // The label is trimmed and its inner runs of white space become one space, so "  the\n
    // argument " is expected as "the argument".
    const auto result = paper::reference(
        nodes.element("a", {{"href", c.href}, {"class", "x"}}, "  the\n argument "), "conclusion");
    ASSERT_TRUE(result.ok()) << c.href << ": " << result.error();
    ASSERT_TRUE(result->has_value()) << c.href;
    const paper::Reference& r = **result;
    EXPECT_EQ(r.Kind, "navigation");
    EXPECT_EQ(r.Fragment, c.fragment);
    EXPECT_EQ(r.Target, "");
    EXPECT_EQ(r.SHA256, "");
    EXPECT_EQ(r.Strength, "");
    EXPECT_EQ(r.Source, "");
    EXPECT_EQ(r.Label, "the argument");
    EXPECT_EQ(r.Section, "conclusion");
  }
  const std::string m = "invalid local navigation";
  // A lone "#" is rejected because its fragment is empty. Only an a element may navigate, and
  // citation or digest attributes are refused even when empty, as the data-cite row shows.
  expectErrors({
      {"a", {{"href", "#"}}, m},
      {"img", {{"src", "#figure"}}, m},
      {"link", {{"rel", "stylesheet"}, {"href", "#style"}}, m},
      {"a", {{"href", "#x"}, {"data-cite", "strong"}}, m},
      {"a", {{"href", "#x"}, {"data-cite", ""}}, m},
      {"a", {{"href", "#x"}, {"data-sha256", digest}}, m},
  });
}

// The name is judged after percent-decoding: "papers%2F" becomes a path with a slash, and "%5C"
// gets past the raw backslash check but fails here. The date part needs exactly six digits, so
// five and seven both fail. Hash digits must be lower-case hex.
TEST(paper_reference, FlatPublishedFilenames) {
  const std::string m = "expected flat published filename";
  const std::vector<std::pair<std::string, std::string>> cite = {{"data-cite", "strong"},
                                                                 {"data-sha256", digest}};
  // Takes the attributes by value, so inserting href at the front leaves the shared cite list
  // unchanged for the next row.
  auto with = [](std::string href, std::vector<std::pair<std::string, std::string>> attributes) {
    attributes.insert(attributes.begin(), {"href", std::move(href)});
    return attributes;
  };
  // The rows carry otherwise valid citation and digest attributes, leaving the file name as the
  // only fault. In the attachment rows, a name ending in a single dot fails because its extension
  // is empty, a name without the dot fails because "png" runs into the hash, and encoded control
  // characters or a backslash in the extension fail after decoding.
  expectErrors({
      {"a", with("/vesk/" + paperFile, cite), m},
      {"a", with("papers/" + paperFile, cite), m},
      {"a", with("./" + paperFile, cite), m},
      {"a", with("papers%2F" + paperFile, cite), m},
      {"a", with(paperFile + "%5C", cite), m},
      {"a", with("240101-003-0A1B2C.html", cite), m},  // upper-case hex
      {"a", with("24010-003-0a1b2c.html", cite), m},   // five leading digits
      {"a", with("2401011-003-0a1b2c.html", cite), m},
      {"a", with("240101-03-0a1b2c.html", cite), m},
      {"a", with("240101-003-0a1b2.html", cite), m},
      {"a", with("240101-003-0a1b2c.htm", cite), m},
      {"a", with("240101-003-0a1b2c.html.x", cite), m},
      {"a", with("240101-003-0a1b2c.HTML", cite), m},
      {"a", with(".", cite), m},
      {"a", with("..", cite), m},
      {"a", with("%2E%2E", cite), m},
      {"img", {{"src", "240101-003-1-abcdef.png"}, {"data-sha256", digest}}, m},
      {"img", {{"src", "240101-003-01-abcdeg.png"}, {"data-sha256", digest}}, m},
      {"img", {{"src", "240101-003-01-abcdef."}, {"data-sha256", digest}}, m},
      {"img", {{"src", "240101-003-01-abcdef.p%01g"}, {"data-sha256", digest}}, m},
      {"img", {{"src", "240101-003-01-abcdef.p%1Fg"}, {"data-sha256", digest}}, m},
      {"img", {{"src", "240101-003-01-abcdef.p%7Fg"}, {"data-sha256", digest}}, m},
      {"img", {{"src", "240101-003-01-abcdef.p%00g"}, {"data-sha256", digest}}, m},
      {"img", {{"src", "240101-003-01-abcdef.p%5Cg"}, {"data-sha256", digest}}, m},
      {"img", {{"src", "240101-003-01-abcdefpng"}, {"data-sha256", digest}}, m},
      {"img", {{"src", "image.png"}, {"data-sha256", digest}}, m},
  });
}

// The extension is optional and otherwise very free: it may hold further dots, non-ASCII text or
// an encoded space. The number groups may be longer than the usual three and two digits, as in
// "0003-012".
TEST(paper_reference, AttachmentExtensions) {
  Nodes nodes;
  struct Case {
    std::string src, target;
  };
  // Target holds the decoded name, so "%E5%9B%BE" comes back as one character. U+0080 is accepted
  // when written as "%C2%80", although the same character written raw is refused by the earlier
  // white space check. A second dot is enough of an extension, so "abcdef.." passes where
  // "abcdef." does not.
  for (const Case& c : std::vector<Case>{
           {"240101-003-01-abcdef", "240101-003-01-abcdef"},
           {"240101-003-01-abcdef.png", "240101-003-01-abcdef.png"},
           {"240101-0003-012-abcdef.tar.gz", "240101-0003-012-abcdef.tar.gz"},
           {"240101-003-01-abcdef.图像", "240101-003-01-abcdef.图像"},
           {"240101-003-01-abcdef.%E5%9B%BE", "240101-003-01-abcdef.图"},
           {"240101-003-01-abcdef.a%20b", "240101-003-01-abcdef.a b"},
           {"240101-003-01-abcdef..", "240101-003-01-abcdef.."},
           {"240101-003-01-abcdef.%C2%80", "240101-003-01-abcdef.\u0080"},
       }) {
    const auto result = paper::reference(nodes.element("img", {{"src", c.src}, {"data-sha256", digest}}), "argument");
    ASSERT_TRUE(result.ok()) << c.src << ": " << result.error();
    ASSERT_TRUE(result->has_value());
    const paper::Reference& r = **result;
    EXPECT_EQ(r.Kind, "attachment");
    EXPECT_EQ(r.Target, "/vesk/" + c.target);
    EXPECT_EQ(r.SHA256, digest);
    EXPECT_EQ(r.Fragment, "");
    EXPECT_EQ(r.Strength, "");
    EXPECT_EQ(r.Label, "");
    EXPECT_EQ(r.Section, "argument");
  }
}

// A paper citation fills strength, digest and decoded fragment together, and its target is the
// file name behind the "/vesk/" prefix.
TEST(paper_reference, PaperCitations) {
  Nodes nodes;
  for (const std::string strength : {"strong", "medium", "weak"}) {
    // The label mixes a no-break space and a double space to show that both end up as one plain
    // space.
    const auto result = paper::reference(
        nodes.element("a", {{"href", paperFile + "#sec%202"}, {"data-cite", strength}, {"data-sha256", digest}},
                      "an\u00a0earlier  paper"),
        "abstract");
    ASSERT_TRUE(result.ok()) << strength << ": " << result.error();
    ASSERT_TRUE(result->has_value());
    const paper::Reference& r = **result;
    EXPECT_EQ(r.Kind, "paper");
    EXPECT_EQ(r.Target, "/vesk/" + paperFile);
    EXPECT_EQ(r.Strength, strength);
    EXPECT_EQ(r.Fragment, "sec 2");
    EXPECT_EQ(r.SHA256, digest);
    EXPECT_EQ(r.Label, "an earlier paper");
    EXPECT_EQ(r.Section, "abstract");
    EXPECT_EQ(r.Source, "");
  }
  // "%63" decodes to "c", so this href names the same file as paperFile. Matching and the stored
  // target both use the decoded form.
  const auto escaped = paper::reference(
      nodes.element("a", {{"href", "240101-003-0a1b2%63.html"}, {"data-cite", "weak"}, {"data-sha256", digest}}),
      "audit");
  ASSERT_TRUE(escaped.ok()) << escaped.error();
  EXPECT_EQ((*escaped)->Target, "/vesk/" + paperFile);
  EXPECT_EQ((*escaped)->Fragment, "");

  const std::string typed = "paper link requires typed citation";
  const std::string full = "local reference requires full SHA-256";
  // The strength must match exactly, so "Strong" and "strong " fail. An img or link to a paper
  // fails even with a valid strength, as only an a element can cite. The bad digests are 63 or 65
  // characters long, or have the right length but contain an upper-case letter, a space or a "g".
  expectErrors({
      {"a", {{"href", paperFile}, {"data-sha256", digest}}, typed},
      {"a", {{"href", paperFile}, {"data-cite", ""}, {"data-sha256", digest}}, typed},
      {"a", {{"href", paperFile}, {"data-cite", "Strong"}, {"data-sha256", digest}}, typed},
      {"a", {{"href", paperFile}, {"data-cite", "strong "}, {"data-sha256", digest}}, typed},
      {"img", {{"src", paperFile}, {"data-cite", "strong"}, {"data-sha256", digest}}, typed},
      {"link", {{"rel", "stylesheet"}, {"href", paperFile}, {"data-cite", "strong"}, {"data-sha256", digest}},
       typed},
      {"a", {{"href", paperFile}}, typed},  // citation before digest
      {"a", {{"href", paperFile}, {"data-cite", "strong"}}, full},
      {"a", {{"href", paperFile}, {"data-cite", "strong"}, {"data-sha256", ""}}, full},
      {"a", {{"href", paperFile}, {"data-cite", "strong"}, {"data-sha256", digest.substr(1)}}, full},
      {"a", {{"href", paperFile}, {"data-cite", "strong"}, {"data-sha256", digest + "0"}}, full},
      {"a", {{"href", paperFile}, {"data-cite", "strong"}, {"data-sha256", "0A1B2C" + digest.substr(6)}}, full},
      {"a", {{"href", paperFile}, {"data-cite", "strong"}, {"data-sha256", " " + digest.substr(1)}}, full},
      {"a", {{"href", paperFile}, {"data-cite", "strong"}, {"data-sha256", "g" + digest.substr(1)}}, full},
  });
}

TEST(paper_reference, Attachments) {
  Nodes nodes;
  // An a element may point at an attachment without data-cite, and its text then becomes the
  // label.
  const auto linked = paper::reference(
      nodes.element("a", {{"href", "240101-003-02-abcdef.csv"}, {"data-sha256", digest}}, " the data "),
      "argument");
  ASSERT_TRUE(linked.ok()) << linked.error();
  EXPECT_EQ((*linked)->Kind, "attachment");
  EXPECT_EQ((*linked)->Label, "the data");
  EXPECT_EQ((*linked)->Target, "/vesk/240101-003-02-abcdef.csv");

  // A trailing "#" with nothing after it is treated as no fragment here, whereas a href of "#"
  // alone is an error.
  const auto emptyFragment =
      paper::reference(nodes.element("img", {{"src", attachmentFile + "#"}, {"data-sha256", digest}}), "argument");
  ASSERT_TRUE(emptyFragment.ok()) << emptyFragment.error();
  EXPECT_EQ((*emptyFragment)->Fragment, "");

  // The section is whatever the caller passes in, here "stylesheet", and is not derived from the
  // element.
  const auto stylesheet = paper::reference(
      nodes.element("link", {{"rel", "stylesheet"}, {"href", "240101-003-01-abcdef.css"}, {"data-sha256", digest}}),
      "stylesheet");
  ASSERT_TRUE(stylesheet.ok()) << stylesheet.error();
  const paper::Reference& s = **stylesheet;
  EXPECT_EQ(s.Kind, "attachment");
  EXPECT_EQ(s.Section, "stylesheet");
  EXPECT_EQ(s.Label, "");
  EXPECT_EQ(s.Target, "/vesk/240101-003-01-abcdef.css");
  EXPECT_EQ(s.SHA256, digest);

  const std::string m = "attachment cannot have citation type or fragment";
  const std::string full = "local reference requires full SHA-256";
  // For attachments an empty data-cite already counts as a citation type. That check runs before
  // the digest check, as the row with data-cite "weak" and no digest shows.
  expectErrors({
      {"img", {{"src", attachmentFile + "#part"}, {"data-sha256", digest}}, m},
      {"img", {{"src", attachmentFile}, {"data-cite", ""}, {"data-sha256", digest}}, m},
      {"a", {{"href", attachmentFile}, {"data-cite", "strong"}, {"data-sha256", digest}}, m},
      {"a", {{"href", attachmentFile}, {"data-cite", "weak"}}, m},  // before the digest
      {"img", {{"src", attachmentFile}}, full},
      {"img", {{"src", attachmentFile}, {"data-sha256", digest.substr(0, 6)}}, full},
  });
}

// Hostile URLs of random pieces: every answer is a Reference, none, or one
// of the reference messages below, and a Reference always has a consistent
// shape.
TEST(paper_reference, RandomURLsGiveOnlyKnownAnswers) {
  // A new or reworded message in paper::reference has to be added here, or the random test fails
  // as soon as it meets it.
  const std::set<std::string> messages = {
      "link or image missing URL", "URL must encode whitespace", "backslash in URL", "invalid URL",
      "external references must be plain HTTP(S) anchors", "unsupported reference URL",
      "invalid local navigation", "expected flat published filename",
      "paper link requires typed citation", "attachment cannot have citation type or fragment",
      "local reference requires full SHA-256"};
  // Pieces may join into new meanings: "%0" followed by "a" forms the escape "%0a", but followed
  // by "/" it is malformed. "\xff" makes the URL invalid UTF-8.
  const std::vector<std::string> pieces = {
      "https:", "HTTP:", "mailto:", "//", "/", "\\", "#", "?", "%", "%2F", "%41", "%C3%A9", "%0",
      "@", ":", "[::1]", "]", "[", "example.org", "240101-003-0a1b2c.html", "240101-003-01-abcdef",
      ".png", ".", "..", "a", "0", " ", "\t", "\u00a0", "\u0085", "\x01", "\x7f", "\xff", "\u4e2d",
      "\U0001F600", "<", ">", "\"", "'", "{", "|", "^", "`", "~", "+", "-", "=", "&", ";"};
  // The sets are chosen so that each outcome can be reached: none for navigation and external
  // links, a digest alone for attachments, and both attributes for papers. The others lead to
  // errors on local files.
  const std::vector<std::vector<std::pair<std::string, std::string>>> extras = {
      {}, {{"data-cite", "strong"}}, {{"data-sha256", digest}},
      {{"data-cite", "weak"}, {"data-sha256", digest}}, {{"data-cite", ""}}};
  const std::vector<std::string> tags = {"a", "img", "link"};
  // The seed is fixed and the standard defines the output of mt19937, so each run builds the same
  // URLs and a failure can be repeated. Changing the order or number of random() calls below
  // changes all later rounds.
  std::mt19937 random(424242);
  Nodes nodes;
  for (int round = 0; round < 20000; ++round) {
    std::string url;
    // Gives 0 to 7 pieces; with 0 the URL is empty and the missing URL message is expected.
    const int count = static_cast<int>(random() % 8);
    for (int i = 0; i < count; ++i) url += pieces[random() % pieces.size()];
    const std::string& tag = tags[random() % tags.size()];
    auto attributes = extras[random() % extras.size()];
    attributes.push_back({tag == "img" ? "src" : "href", url});
    const auto result = paper::reference(nodes.element(tag, attributes, "x"), "abstract");
    if (!result.ok()) {
      // PrintToString escapes control and invalid bytes, which would otherwise garble the failure
      // output.
      ASSERT_TRUE(messages.count(result.error())) << testing::PrintToString(url) << ": " << result.error();
      continue;
    }
    // Only an a element may yield no reference, since that answer stands for an external link and
    // img or link elements get an error for those.
    if (!result->has_value()) {
      ASSERT_EQ(tag, "a") << testing::PrintToString(url);
      continue;
    }
    const paper::Reference& r = **result;
    ASSERT_EQ(r.Section, "abstract");
    if (r.Kind == "navigation") {
      ASSERT_TRUE(r.Target.empty() && r.SHA256.empty() && !r.Fragment.empty()) << testing::PrintToString(url);
    } else {
      ASSERT_TRUE(r.Kind == "paper" || r.Kind == "attachment") << r.Kind;
      ASSERT_EQ(r.Target.rfind("/vesk/", 0), 0u) << testing::PrintToString(url);
      // Searching starts at 6, the length of "/vesk/", so a separator found there would mean the
      // target is not a flat name.
      ASSERT_EQ(r.Target.find_first_of("/\\", 6), std::string::npos) << testing::PrintToString(url);
      // The extras hold no other digest value, so a local file reference can only carry this one.
      ASSERT_EQ(r.SHA256, digest);
    }
  }
}

// Through Parse: the references of a whole legacy page.

const std::string legacyCitation = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9";
// These digests have to equal the data-sha256 values in the legacy.html fixture, so a change to
// the fixture's digests must be repeated here.
const std::string legacyImage = "beef4200112233445566778899aabbccddeeff00112233445566778899aabbcc";
const std::string legacyStyle = "c0ffee00112233445566778899aabbccddeeff00112233445566778899aabbcc";

// The fields are set by position, so the order must follow the declaration of paper::Reference.
// They are nearly all strings, so two swapped values would still compile and only show up as a
// failed comparison.
paper::Reference ref(std::string target, std::string strength, std::string fragment, std::string label,
                     std::string kind, std::string section, std::string sha256) {
  return paper::Reference{"", std::move(target), std::move(strength), std::move(fragment),
                          std::move(label), std::move(kind), std::move(section), std::move(sha256), {}};
}

// Turns references into labelled text, so a mismatch prints the differing fields and no equality
// operator on Reference is needed. The field that ref leaves as {} is not included and so is not
// compared.
std::vector<std::string> describe(const std::vector<paper::Reference>& refs) {
  std::vector<std::string> out;
  for (const paper::Reference& r : refs) {
    out.push_back("source=" + r.Source + " target=" + r.Target + " strength=" + r.Strength +
                  " fragment=" + r.Fragment + " label=" + r.Label + " kind=" + r.Kind +
                  " section=" + r.Section + " sha256=" + r.SHA256);
  }
  return out;
}

// Serves as the search text for an edit of the fixture, so it must match the page character by
// character, line breaks included.
const std::string auditSection =
    "<section id=\"audit\" data-section=\"audit\">\n<h2>Audit</h2>\n"
    "<p>Reviewed by Fay Reader: passed.</p>\n</section>\n";

TEST(paper_reference, ParseCollectsEveryKindInSectionOrderThenStylesheets) {
  // The audit section is moved to the front of the article and given a link:
  // references still follow the section order, then the head's stylesheets.
  const std::string page = testutil::editedOnce(
      testutil::fixture("legacy.html"),
      {{auditSection, ""},
       {"<article>\n",
        "<article>\n<section id=\"audit\" data-section=\"audit\">\n<h2>Audit</h2>\n"
        "<p>Checked against <a href=\"#abstract\">the <em>abstract</em></a>.</p>\n</section>\n"},
       {"the lease paper</a>", "the lease paper</a> and <a href=\"#caf%C3%A9\">caf\u00e9</a>"}});
  const auto result = paper::Parse(page);
  ASSERT_TRUE(result.ok()) << result.error();
  // The audit section now stands first in the page, but its reference comes after those of
  // abstract, conclusion and argument, which proves that page order is not used. The label "the
  // abstract" also shows that text inside the nested em element is collected.
  const std::vector<paper::Reference> expected = {
      ref("/vesk/240101-003-0a1b2c.html", "medium", "", "the lease paper", "paper", "abstract", legacyCitation),
      ref("", "", "caf\u00e9", "caf\u00e9", "navigation", "abstract", ""),
      ref("", "", "argument", "the argument", "navigation", "conclusion", ""),
      ref("/vesk/240301-007-02-beef42.png", "", "", "", "attachment", "argument", legacyImage),
      ref("", "", "abstract", "the abstract", "navigation", "audit", ""),
      ref("/vesk/240301-007-01-c0ffee.css", "", "", "", "attachment", "stylesheet", legacyStyle),
  };
  EXPECT_EQ(describe(result->References), describe(expected));
}

TEST(paper_reference, ParseReportsTheFirstReferenceError) {
  // Stops before the closing bracket, so an edit replaces only the start of the tag and leaves its
  // remaining attributes, such as the digest, in place.
  const std::string style = "<link rel=\"stylesheet\" href=\"240301-007-01-c0ffee.css\"";
  struct Case {
    std::string name;
    std::vector<testutil::Edit> edits;
    std::string error;
  };
  // The third case plants two faults, an untyped citation and a bad stylesheet name, and expects
  // the citation error because sections are handled before stylesheets. The ".CSS" case expects a
  // message that is not in the list of the random test: the extension rule for stylesheets shows
  // up through Parse.
  const std::vector<Case> cases = {
      {"external image in the abstract",
       {{"<p>Lease holders", "<p><img src=\"https://example.org/x.png\" alt=\"\">Lease holders"}},
       "external references must be plain HTTP(S) anchors"},
      {"untyped citation",
       {{"data-cite=\"medium\" ", ""}},
       "paper link requires typed citation"},
      {"section order decides, not the stylesheet",
       {{"data-cite=\"medium\" ", ""}, {style, "<link rel=\"stylesheet\" href=\"x.css\""}},
       "paper link requires typed citation"},
      {"upper-case stylesheet extension",
       {{style, "<link rel=\"stylesheet\" href=\"240301-007-01-c0ffee.CSS\""}},
       "stylesheet must be a local CSS attachment"},
      {"stylesheet without digest",
       {{"data-sha256=\"" + legacyStyle + "\"", ""}},
       "local reference requires full SHA-256"},
      {"external stylesheet",
       {{style, "<link rel=\"stylesheet\" href=\"https://example.org/x.css\""}},
       "external references must be plain HTTP(S) anchors"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string page = testutil::editedOnce(testutil::fixture("legacy.html"), c.edits);
    const auto result = paper::Parse(page);
    ASSERT_FALSE(result.ok()) << c.name << " was accepted";
    EXPECT_EQ(result.error(), c.error) << c.name;
  }
}

}  // namespace
