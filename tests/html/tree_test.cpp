/*
 * Parses HTML strings through html::parse and checks the tree, the token stream and the way a
 * parse ends. Most tests go through parseQuietly and then either look up a node with find or
 * compare the whole tree as text from dump, which walks the nodes with PreOrder and hands each one
 * to dumpNode. Tests about tokens pass their own visitor, whose returned Status decides whether
 * the parse goes on. Further tests feed small inputs that would grow into huge trees and expect a
 * limit to stop them within a time bound. The last part reads the html5lib case files, rewrites
 * their expected trees into the form dump prints, and holds every mismatch against a list of known
 * differences.
 */
#include "html/html.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/html5lib_differences.h"
#include "common/testutil.h"

namespace {

using support::Status;
using html::Attribute;
using html::Failure;
using html::Kind;
using html::Limits;
using html::Node;
using html::ParseResult;
using html::PreOrder;
using html::Token;
using html::TokenType;

// The first number is the node budget and the second the depth limit. Both are far above what the
// ordinary cases build, so a failure there points to the parser and not to a limit.
constexpr Limits generous{10'000'000, 100'000};

// The visitor accepts every token, so a parse started here can't end with Failure::TokenVisitor.
// What is left for callers to check is the tree and its limits.
ParseResult parseQuietly(std::string_view html, Limits limits = generous) {
  return html::parse(html, [](const Token&) { return Status(); }, limits);
}

// The tree in the indented form of the html5lib tree-construction tests.
// Template contents are the template's own children here, and a doctype
// carries only its name.
void dumpNode(const Node* node, int depth, std::string& out) {
  // Each level adds two spaces after the bar, so depth 2 gives the bar, its space and four more.
  // The depth must not be negative: the cast to size_t would turn it into an enormous length.
  std::string indent = "| " + std::string(static_cast<size_t>(depth) * 2, ' ');
  switch (node->kind) {
    case Kind::Document:
      break;
    case Kind::Doctype:
      out += indent + "<!DOCTYPE " + std::string(node->data) + ">\n";
      break;
    case Kind::Comment:
      out += indent + "<!-- " + std::string(node->data) + " -->\n";
      break;
    case Kind::Text:
      out += indent + "\"" + std::string(node->data) + "\"\n";
      break;
    case Kind::Element: {
      // A foreign element shows its namespace before its name, as in "<svg path>", while an HTML
      // element shows the name alone. This lets a comparison tell apart elements that share a
      // local name.
      out += indent + "<" + (node->foreign() ? std::string(namespaceName(node->ns)) + " " : "") + std::string(node->data) + ">\n";
      std::vector<std::string> attributes;
      for (const Attribute& a : node->attributes()) {
        // A namespaced attribute is written as namespace, space, key, so it can't be mistaken for
        // a plain attribute of the same key.
        attributes.push_back((a.ns.empty() ? "" : std::string(a.ns) + " ") + std::string(a.key) + "=\"" +
                             std::string(a.value) + "\"");
      }
      // The html5lib format lists attributes in sorted order, not source order. Two trees that
      // differ merely in attribute order therefore dump alike, and tests that care about the order
      // look at attributes() directly.
      std::sort(attributes.begin(), attributes.end());
      for (const std::string& a : attributes) out += indent + "  " + a + "\n";
      break;
    }
  }
}

// Expects a Document as root. The document itself prints nothing and sits at depth 0, so its
// children, at depth 1, are passed on as depth 0 and start right after the bar. Any other root
// would itself be printed with depth -1.
std::string dump(const Node* root) {
  std::string out;
  for (PreOrder walk(root); !walk.done(); walk.next()) {
    if (walk.node()->kind != Kind::Document) dumpNode(walk.node(), static_cast<int>(walk.depth()) - 1, out);
  }
  return out;
}

// Returns the first match in document order, the root included, or null if there is none. Foreign
// elements can match as well: the duplicate attribute test finds an a inside svg this way.
const Node* find(const Node* root, std::string_view tag) {
  for (PreOrder walk(root); !walk.done(); walk.next()) {
    if (walk.node()->isElement(tag)) return walk.node();
  }
  return nullptr;
}

// Joins the direct text children alone. Text inside nested elements is left out, so for
// "<p>a<b>c</b>d</p>" the p gives "ad".
std::string textOf(const Node* n) {
  std::string out;
  for (const Node* c = n->firstChild; c; c = c->nextSibling) {
    if (c->kind == Kind::Text) out += c->data;
  }
  return out;
}

// A CR LF pair counts as one line break and a lone CR as one too, so "\r\r\n" becomes two line
// feeds. Number references follow the standard's replacements: 0 gives U+FFFD and 0x80 gives the
// euro sign. A named reference may lack its semicolon, and the longest known prefix wins, so
// "&notit;" is read as "&not" followed by "it;".
TEST(html, TextNormalisesLineBreaksAndDecodesReferences) {
  struct Case {
    std::string html;
    std::string text;
  } cases[] = {
      {"<p>a\r\nb</p>", "a\nb"},
      {"<p>a\rb\r</p>", "a\nb\n"},
      {"<p>a\r\r\nb</p>", "a\n\nb"},
      {"<p>a&nbsp;b</p>", "a\u00a0b"},
      {"<p>&amp;&lt;&gt;&quot;&#39;</p>", "&<>\"'"},
      {"<p>&#x41;&#66;&#x1F600;</p>", "AB\U0001F600"},
      {"<p>&#0;&#x80;</p>", "\uFFFD\u20AC"},
      {"<p>&notit; &amp</p>", "\u00acit; &"},
      {"<p>&unknown;</p>", "&unknown;"},
  };
  for (const Case& c : cases) {
    ParseResult r = parseQuietly(c.html);
    // Has to be an ASSERT: a failed parse may leave no tree, and the next line dereferences it.
    ASSERT_EQ(r.failure, Failure::None) << c.html;
    const Node* p = find(r.tree->document, "p");
    ASSERT_NE(p, nullptr) << c.html;
    EXPECT_EQ(textOf(p), c.text) << c.html;
  }
}

// Text after a tag the tree builder ignores is appended by the library to the
// text node before it, with a copy inside its own string pool whose two
// ranges can overlap (fuzz/asan.supp lists it). Leading white space that the
// tree builder drops at the start of the document, and some lengths of the
// appended text, make them overlap; the text must come out whole for every one.
TEST(html, TextAppendedAcrossIgnoredTagsComesOutWhole) {
  // Holds 64 characters, which each round cuts in two at a different place. The appended pieces
  // thus take every length from 1 to 64 and from 63 down to 0, while their joined text stays the
  // same.
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ+-";
  for (size_t spaces : {0u, 20u, 21u, 22u, 23u, 24u, 40u}) {
    for (size_t length = 1; length <= alphabet.size(); ++length) {
      const std::string second = alphabet.substr(0, length);
      // In the last round length equals the size of the alphabet. substr accepts a start right at
      // the end and returns an empty string, so that round appends nothing for this piece.
      const std::string third = alphabet.substr(length);
      // No div or span is open and a caption means nothing outside a table, so all three tags are
      // ignored. That makes four runs of text which must end up in a single text node.
      const std::string html = "<!DOCTYPE html>" + std::string(spaces, ' ') + "first</div>" + second +
                               "<caption>" + third + "</span>last";
      ParseResult r = parseQuietly(html);
      ASSERT_EQ(r.failure, Failure::None) << html;
      const Node* body = find(r.tree->document, "body");
      ASSERT_NE(body, nullptr) << html;
      ASSERT_NE(body->firstChild, nullptr) << html;
      EXPECT_EQ(body->firstChild->kind, Kind::Text) << html;
      // One child without a sibling shows that the runs were merged and not left as neighbouring
      // text nodes.
      EXPECT_EQ(body->firstChild->nextSibling, nullptr) << html;
      EXPECT_EQ(body->firstChild->data, "first" + second + third + "last") << html;
    }
  }
}

// Names are lower-cased before duplicates are looked for, so ID and id collide and the first
// value, "a&b" once decoded, stays. Values have their line breaks normalised like text, and an
// attribute without a value gets an empty one.
TEST(html, AttributesAreDecodedAndFirstDuplicateKept) {
  ParseResult r = parseQuietly("<p ID=\"a&amp;b\" id=second Title='x\r\ny' data-x>t</p>");
  ASSERT_EQ(r.failure, Failure::None);
  const Node* p = find(r.tree->document, "p");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->attributes().size(), 3u);
  EXPECT_EQ(p->attributes()[0].key, "id");
  EXPECT_EQ(p->attributes()[0].value, "a&b");
  EXPECT_EQ(p->attributes()[1].key, "title");
  EXPECT_EQ(p->attributes()[1].value, "x\ny");
  EXPECT_EQ(p->attributes()[2].key, "data-x");
  EXPECT_EQ(p->attributes()[2].value, "");
}

TEST(html, TakingTheBytesGivesTheSameTree) {
  // Taking the bytes lets the tree's strings reuse their storage; the tree
  // must not change, whether the strings fit there or not (references that
  // decode to more bytes than they take, here six for five, overflow it).
  std::string expanding;
  // Each round adds five bytes that decode to two code points of three bytes each, so the 2000
  // references grow from 10,000 to 12,000 bytes.
  for (int i = 0; i < 2000; ++i) expanding += "&nGt;";
  const std::vector<std::string> pages = {
      "",
      "<!DOCTYPE html><title>t</title><p id=a class='x &amp; y'>one\r\ntwo &lt;three&gt;</p>"
      "<!-- note --><svg><use xlink:href=#i /></svg><table><td>cell<p>para</table>",
      "<p>" + expanding + "</p>",
      "<p title='" + expanding + "'>" + expanding + "</p>",
      "<pre>\n\nx</pre><Custom-Tag Data-X=1>y</Custom-Tag><template><b>t</b></template>",
  };
  for (const std::string& page : pages) {
    ParseResult fromView = parseQuietly(page);
    // The temporary string is what hands over the bytes. It is a copy, so page is still there for
    // the messages below.
    ParseResult taken =
        html::parse(std::string(page), [](const Token&) { return Status(); }, generous);
    ASSERT_EQ(fromView.failure, Failure::None);
    ASSERT_EQ(taken.failure, Failure::None);
    ASSERT_TRUE(fromView.tree && taken.tree);
    EXPECT_EQ(dump(taken.tree->document), dump(fromView.tree->document)) << page;
    EXPECT_EQ(taken.tree->mode, fromView.tree->mode) << page;
  }
  // The loop above shows merely that both ways agree, and they could agree on a wrong text. This
  // part compares the decoded text with a value built independently of the parser.
  const std::string long_text = "<p>" + expanding + "</p>";
  ParseResult taken =
      html::parse(std::string(long_text), [](const Token&) { return Status(); }, generous);
  ASSERT_EQ(taken.failure, Failure::None);
  const Node* p = find(taken.tree->document, "p");
  ASSERT_NE(p, nullptr);
  std::string decoded;
  for (int i = 0; i < 2000; ++i) decoded += "\u226B\u20D2";
  EXPECT_EQ(textOf(p), decoded);
}

// The mode depends on the name, the public identifier and whether a system identifier is present.
// HTML 4.01 Transitional shows the last point: without one it gives quirks, with one limited
// quirks, and an empty '' counts as present. Identifiers are compared without regard to case but
// in full where the standard asks for an exact match, so "HTML " with its trailing space doesn't
// select quirks. A doctype that comes after another one or after a tag is ignored.
TEST(html, DoctypeDecidesTheCompatibilityMode) {
  using html::Mode;
  struct Case {
    std::string doctype;
    Mode mode;
  } cases[] = {
      {"", Mode::Quirks},
      {"<!DOCTYPE html>", Mode::NoQuirks},
      {"<!doctype HTML>", Mode::NoQuirks},
      {"<!DOCTYPE html SYSTEM \"about:legacy-compat\">", Mode::NoQuirks},
      {"<!DOCTYPE>", Mode::Quirks},
      {"<!DOCTYPE html5>", Mode::Quirks},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">", Mode::Quirks},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
       "\"http://www.w3.org/TR/html4/loose.dtd\">",
       Mode::LimitedQuirks},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Frameset//EN\" ''>", Mode::LimitedQuirks},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">",
       Mode::NoQuirks},
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\">", Mode::LimitedQuirks},
      {"<!DOCTYPE html PUBLIC \"-//w3c//dtd html 3.2//en\">", Mode::Quirks},
      {"<!DOCTYPE html PUBLIC\r\n\"-//W3C//DTD HTML 3.2//EN\">", Mode::Quirks},
      {"<!DOCTYPE html PUBLIC'-//W3O//DTD W3 HTML 3.0//'>", Mode::Quirks},
      {"<!DOCTYPE html PUBLIC 'html'>", Mode::Quirks},
      {"<!DOCTYPE html PUBLIC \"HTML \">", Mode::NoQuirks},
      {"<!DOCTYPE html SYSTEM \"http://www.ibm.com/data/dtd/v11/IBMXHTML1-transitional.dtd\">",
       Mode::Quirks},
      {"<!DOCTYPE html PUBLIC>", Mode::Quirks},
      {"<!DOCTYPE html PUBLIC \"a>", Mode::Quirks},
      {"<!DOCTYPE html PUBLIC \"x\" junk>", Mode::Quirks},
      {"<!DOCTYPE html SYSTEM \"x\" junk>", Mode::NoQuirks},
      {"<!DOCTYPE html bogus>", Mode::Quirks},
      {"<!-- c --><!DOCTYPE html PUBLIC \"HTML\">", Mode::Quirks},
      {"<html><!DOCTYPE html>", Mode::Quirks},
      {"<!DOCTYPE html><!DOCTYPE html PUBLIC \"HTML\">", Mode::NoQuirks},
  };
  for (const Case& c : cases) {
    // The unclosed p followed by a table is there for the parent check below: outside quirks mode
    // the table start tag closes the paragraph first.
    ParseResult r = parseQuietly(c.doctype + "<p>a<table></table>");
    ASSERT_EQ(r.failure, Failure::None) << c.doctype;
    EXPECT_EQ(r.tree->mode, c.mode) << c.doctype;
    // Only quirks mode keeps the table inside the paragraph.
    const Node* table = find(r.tree->document, "table");
    ASSERT_NE(table, nullptr) << c.doctype;
    EXPECT_EQ(table->parent->data, c.mode == Mode::Quirks ? "p" : "body") << c.doctype;
  }
  // The doctype may be the last token of the page.
  ParseResult last = parseQuietly("<!DOCTYPE html PUBLIC \"HTML\">");
  ASSERT_EQ(last.failure, Failure::None);
  EXPECT_EQ(last.tree->mode, Mode::Quirks);
}

TEST(html, PreOrderVisitsASubtreeParentsFirst) {
  // Builds the tree by hand: root holds a and e, a holds b and d, b holds the text c, and e holds
  // the text f. Each add with a parent appends after the children already there.
  html::Tree tree;
  Node* root = tree.add(Kind::Document, "");
  Node* a = tree.add(Kind::Element, "a", root);
  Node* b = tree.add(Kind::Element, "b", a);
  tree.add(Kind::Text, "c", b);
  Node* d = tree.add(Kind::Element, "d", a);
  Node* e = tree.add(Kind::Element, "e", root);
  tree.add(Kind::Text, "f", e);

  // Records each node as its data followed by its depth, so the document, whose data is empty,
  // shows up as a bare "0". Passing "-" skips nothing, since no node has that data.
  const auto visit = [](Node* from, std::string_view skip) {
    std::string out;
    // The loop header has no step because both branches of the body advance the walk. Calling next
    // after skipChildren would lose a node.
    for (PreOrder walk(from); !walk.done();) {
      out += std::string(walk.node()->data) + std::to_string(walk.depth()) + " ";
      if (walk.node()->data == skip) {
        walk.skipChildren();
      } else {
        walk.next();
      }
    }
    return out;
  };
  // Depth is counted from the node the walk starts at, not from the document: a is 1 here and 0 in
  // the walks that begin at it.
  EXPECT_EQ(visit(root, "-"), "0 a1 b2 c3 d2 e1 f2 ");
  EXPECT_EQ(visit(root, "a"), "0 a1 e1 f2 ");
  EXPECT_EQ(visit(root, "b"), "0 a1 b2 d2 e1 f2 ");
  // A walk from an inner node stays inside its subtree.
  EXPECT_EQ(visit(a, "-"), "a0 b1 c2 d1 ");
  EXPECT_EQ(visit(d, "-"), "d0 ");
  // Skipping the children of the starting node ends the walk. It must not go on to e, the sibling
  // of a, which lies outside the subtree.
  EXPECT_EQ(visit(a, "a"), "a0 ");
}

// Covers the places where naming and nesting rules differ: viewBox keeps its capital letter while
// the foreignObject element is named in lower case, the p inside it is an HTML element again, and
// the template's b hangs directly below the template.
TEST(html, TreeShape) {
  ParseResult r = parseQuietly(
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"><html><head><title>T</title></head>"
      "<body><!--c--><template><b>x</b></template><svg viewBox='0 0 1 1'><foreignObject>"
      "<p>y</p></foreignObject></svg><math><mi>z</mi></math><DiV>w</DiV></body></html>");
  ASSERT_EQ(r.failure, Failure::None);
  EXPECT_EQ(dump(r.tree->document),
            "| <!DOCTYPE html>\n"
            "| <html>\n"
            "|   <head>\n"
            "|     <title>\n"
            "|       \"T\"\n"
            "|   <body>\n"
            "|     <!-- c -->\n"
            "|     <template>\n"
            "|       <b>\n"
            "|         \"x\"\n"
            "|     <svg svg>\n"
            "|       viewBox=\"0 0 1 1\"\n"
            "|       <svg foreignobject>\n"
            "|         <p>\n"
            "|           \"y\"\n"
            "|     <math math>\n"
            "|       <math mi>\n"
            "|         \"z\"\n"
            "|     <div>\n"
            "|       \"w\"\n");
  // Parent and sibling links agree with the child links.
  const Node* body = find(r.tree->document, "body");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->parent->data, "html");
  // Walks the sibling chain to its end, so a broken nextSibling link among the children of body
  // would show up as a wrong last node.
  const Node* last = body->firstChild;
  while (last->nextSibling) last = last->nextSibling;
  EXPECT_EQ(last->data, "div");
  EXPECT_EQ(body->firstChild->kind, Kind::Comment);
  EXPECT_EQ(r.tree->document->kind, Kind::Document);
  EXPECT_EQ(r.tree->document->parent, nullptr);
}

// Owns copies of the token's strings, so the checks can run after the parse whatever the lifetime
// of the token's own data.
struct Seen {
  TokenType type;
  std::string source;
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
};

std::vector<Seen> tokens(std::string_view html) {
  std::vector<Seen> seen;
  ParseResult r = html::parse(
      html,
      [&](const Token& t) {
        Seen s{t.type, std::string(t.source), std::string(t.name), {}};
        // The pointer is dereferenced for every token, text and comments included, so the parser
        // has to set it even where there can be no attributes.
        for (const Attribute& a : *t.attributes) s.attributes.emplace_back(a.key, a.value);
        seen.push_back(std::move(s));
        return Status();
      },
      generous);
  // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and can't be used in a
  // function that returns one.
  EXPECT_EQ(r.failure, Failure::None);
  return seen;
}

TEST(html, TokensInSourceOrderWithExactSpans) {
  std::vector<Seen> seen = tokens(
      "<!doctype html><HTML><p A=1 a=\"2&amp;\" B='>'>x</p><br/><!--c--></x y=1>"
      "<script>if (a<b) {}</script><title><i>t</i></title><svg><![CDATA[q]]></svg><Custom-Tag>");
  std::vector<TokenType> types;
  for (const Seen& s : seen) types.push_back(s.type);
  std::vector<TokenType> expected = {
      TokenType::Doctype, TokenType::StartTag, TokenType::StartTag, TokenType::Text,
      TokenType::EndTag,  TokenType::SelfClosingTag, TokenType::Comment, TokenType::EndTag,
      TokenType::StartTag, TokenType::Text, TokenType::EndTag, TokenType::StartTag,
      TokenType::Text, TokenType::EndTag, TokenType::StartTag};
  // Guards the fixed indexes below, which go up to 14: expected holds 15 entries. The kinds that
  // matter are then checked one by one.
  ASSERT_GE(types.size(), expected.size());
  EXPECT_EQ(seen[1].source, "<HTML>");
  EXPECT_EQ(seen[1].name, "html");
  EXPECT_EQ(seen[2].source, "<p A=1 a=\"2&amp;\" B='>'>");
  EXPECT_EQ(seen[2].name, "p");
  std::vector<std::pair<std::string, std::string>> attributes = {
      {"a", "1"}, {"a", "2&"}, {"b", ">"}};
  // Tokens still carry both a attributes, with names lower-cased and values decoded. Dropping the
  // duplicate happens later, when the element goes into the tree.
  EXPECT_EQ(seen[2].attributes, attributes);
  EXPECT_EQ(seen[3].type, TokenType::Text);
  EXPECT_EQ(seen[4].type, TokenType::EndTag);
  EXPECT_EQ(seen[4].name, "p");
  EXPECT_EQ(seen[5].type, TokenType::SelfClosingTag);
  EXPECT_EQ(seen[5].source, "<br/>");
  EXPECT_EQ(seen[6].type, TokenType::Comment);
  EXPECT_EQ(seen[7].type, TokenType::EndTag);
  EXPECT_EQ(seen[7].name, "x");
  // Script and title content is text, not tags.
  EXPECT_EQ(seen[8].name, "script");
  EXPECT_EQ(seen[9].type, TokenType::Text);
  EXPECT_EQ(seen[10].type, TokenType::EndTag);
  EXPECT_EQ(seen[11].name, "title");
  EXPECT_EQ(seen[12].type, TokenType::Text);
  EXPECT_EQ(seen[13].type, TokenType::EndTag);
  EXPECT_EQ(seen[14].name, "svg");
  EXPECT_EQ(seen.back().name, "custom-tag");
  EXPECT_EQ(seen.back().source, "<Custom-Tag>");
}

// The visitor fails at the first b, which is the fourth token after the p start tag, its text and
// its end tag. Hence exactly four calls: none may follow the failure. The visitor's own error
// comes back in visitorStatus, and no tree is returned.
TEST(html, FailingVisitorStopsTheParse) {
  std::string html = "<p>a</p>";
  for (int i = 0; i < 1000; ++i) html += "<b>x</b>";
  int calls = 0;
  ParseResult r = html::parse(
      html,
      [&](const Token& t) {
        ++calls;
        if (t.name == "b") return Status(support::fail("stop here"));
        return Status();
      },
      generous);
  EXPECT_EQ(r.failure, Failure::TokenVisitor);
  EXPECT_EQ(r.visitorStatus.error(), "stop here");
  EXPECT_EQ(r.tree, nullptr);
  EXPECT_EQ(calls, 4);
}

// Bombs that the raw token pass lets through: end tags that close nothing
// keep the raw depth low while the tree grows deep or wide.
// Generous limits for a loaded machine: built in full, each input takes many
// seconds.
using testutil::secondsFor;
using testutil::slowdown;

TEST(html, FirstOfDuplicateAttributesKeptOnLongLists) {
  // Past the short list, duplicates are found by hash: both paths keep the
  // first value and the source order.
  for (int count : {3, 8, 9, 40}) {
    std::string html = "<p";
    for (int i = 0; i < count; ++i) html += " a" + std::to_string(i) + "=first" + std::to_string(i);
    // The duplicates come in upper case and in reverse order, so they are found only if names are
    // compared after lower-casing and regardless of position. For a count of 3 the tag lists a0 a1
    // a2 A2 A1 A0 and three attributes remain.
    for (int i = count - 1; i >= 0; --i) html += " A" + std::to_string(i) + "=second";
    html += ">t</p><svg><a href=h xlink:href=x href=i></a></svg>";
    ParseResult r = parseQuietly(html);
    ASSERT_EQ(r.failure, Failure::None);
    const Node* p = find(r.tree->document, "p");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->attributes().size(), static_cast<size_t>(count)) << count;
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(p->attributes()[static_cast<size_t>(i)].key, "a" + std::to_string(i));
      EXPECT_EQ(p->attributes()[static_cast<size_t>(i)].value, "first" + std::to_string(i));
    }
    // A foreign attribute and a plain one of the same local name are distinct.
    const Node* a = find(r.tree->document, "a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->attributes().size(), 2u);
    // Spells an attribute as namespace, colon, key and value. A plain attribute has an empty
    // namespace and so starts with the colon.
    auto name = [](const Attribute& x) {
      return std::string(x.ns) + ":" + std::string(x.key) + "=" + std::string(x.value);
    };
    EXPECT_EQ(name(a->attributes()[0]), ":href=h");
    EXPECT_EQ(name(a->attributes()[1]), "xlink:href=x");
  }
}

// All names differ, so no duplicate cuts a search short. Comparing each name with all earlier ones
// would take about five billion comparisons, which the time bound is meant to rule out.
TEST(html, ManyAttributesOnOneElementCopyInLinearTime) {
  std::string html = "<p";
  for (int i = 0; i < 100000; ++i) html += " data-a" + std::to_string(i);
  html += ">x</p>";
  ParseResult r;
  double t = secondsFor([&] { r = parseQuietly(html); });
  ASSERT_EQ(r.failure, Failure::None);
  EXPECT_EQ(find(r.tree->document, "p")->attributes().size(), 100000u);
  // The bound is scaled by slowdown, so slower builds or machines get proportionally more time.
  EXPECT_LT(t, 5.0 * slowdown);
}

// The visitor refuses the very first token of a 32 MiB page. Finishing within the bound shows that
// the rest of the page isn't worked through after the refusal.
TEST(html, FailingVisitorStopsTheTokenizerEarly) {
  std::string html;
  while (html.size() < 32 * 1024 * 1024) html += "<b>x</b>";
  ParseResult r;
  double t = secondsFor([&] {
    r = html::parse(html, [](const Token&) { return Status(support::fail("no")); }, generous);
  });
  EXPECT_EQ(r.failure, Failure::TokenVisitor);
  EXPECT_LT(t, 1.0 * slowdown);
}

// Input that breaks off inside a tag, comment, doctype, attribute value, reference or CDATA
// section is no failure. Even the empty string yields a tree with a body, since the tree builder
// adds the missing html, head and body.
TEST(html, EmptyAndTruncatedInputs) {
  for (std::string_view html : {"", "<", "<div", "<!--", "<!DOCTYPE", "<a href='", "&#", "<svg><![CDATA["}) {
    ParseResult r = parseQuietly(html);
    EXPECT_EQ(r.failure, Failure::None) << html;
    ASSERT_NE(r.tree, nullptr) << html;
    EXPECT_NE(find(r.tree->document, "body"), nullptr) << html;
  }
}

TEST(html, DeepTreeBombStopsAtTheDepthLimit) {
  std::string html;
  // The x end tag matches no open element, so the tree builder ignores it and every div lands
  // inside the one before.
  for (int i = 0; i < 50000; ++i) html += "<div></x>";
  ParseResult r;
  double t = secondsFor([&] { r = parseQuietly(html, Limits{400000, 256}); });
  // The depth limit of 256 is hit after a few hundred divs, long before the node budget of 400,000
  // could run out, so the kind of failure is certain.
  EXPECT_EQ(r.failure, Failure::TreeDepth);
  EXPECT_LT(t, 2.0 * slowdown);
}

TEST(html, MisnestedFormattingBombIsStopped) {
  // Distinct attributes defeat the limit of three equal formatting elements.
  std::string html;
  for (int i = 0; i < 20000; ++i) html += "<b class=c" + std::to_string(i) + ">x<p></x></x>";
  ParseResult r;
  double t = secondsFor([&] { r = parseQuietly(html, Limits{400000, 256}); });
  // Nodes and depth both grow here, and the test leaves open which of the two limits is reached
  // first.
  EXPECT_TRUE(r.failure == Failure::TreeNodes || r.failure == Failure::TreeDepth);
  EXPECT_LT(t, 2.0 * slowdown);
}

TEST(html, ReconstructionBombStopsAtTheNodeBudget) {
  // 250 formatting elements stay active after their paragraph closes; every
  // later text reconstructs all of them, a shallow tree that grows fast.
  std::string html = "<html><body><p>";
  for (int i = 0; i < 250; ++i) html += "<b class=c" + std::to_string(i) + ">";
  html += "</p>";
  // Built in full this would be 25 million nodes.
  for (int i = 0; i < 100000; ++i) html += "<p>x</p>";
  ParseResult r;
  // Depth stays within its limit: html, body, p, 250 b elements and the text make 254 levels. Each
  // later paragraph adds 252 nodes, the p, the 250 copies and the text, so the budget of 50,000 is
  // used up after about 200 paragraphs.
  double t = secondsFor([&] { r = parseQuietly(html, Limits{50000, 256}); });
  EXPECT_EQ(r.failure, Failure::TreeNodes);
  EXPECT_LT(t, 2.0 * slowdown);
}

// The tree stops growing at the 255th div, which would be level 257. Unlike a failing visitor, a
// tree limit doesn't end the token stream: the visitor is still called for what follows, and the
// failure is reported once the parse returns.
TEST(html, TokensAfterTheTreeStopsAreStillReported) {
  std::string html;
  for (int i = 0; i < 300; ++i) html += "<div></x>";
  html += "<p>last</p>";
  bool sawLast = false;
  ParseResult r = html::parse(
      html,
      [&](const Token& t) {
        if (t.type == TokenType::Text && t.source.empty()) sawLast = true;
        // The page has a single p end tag, at its very end.
        if (t.name == "p" && t.type == TokenType::EndTag) sawLast = true;
        return Status();
      },
      Limits{400000, 256});
  EXPECT_EQ(r.failure, Failure::TreeDepth);
  EXPECT_TRUE(sawLast);
}

TEST(html, DepthLimitCountsLevelsBelowTheDocument) {
  // html, body and n nested divs: the innermost text is n + 3 levels down.
  auto nested = [](int n) {
    std::string html = "<html><body>";
    for (int i = 0; i < n; ++i) html += "<div>";
    return html + "x";
  };
  // The limit is inclusive: 253 divs put the text at level 256, which is allowed, and one more div
  // puts it at level 257.
  EXPECT_EQ(parseQuietly(nested(253), Limits{400000, 256}).failure, Failure::None);
  EXPECT_EQ(parseQuietly(nested(254), Limits{400000, 256}).failure, Failure::TreeDepth);
}

// The trees of tokens the adapter corrects before the tree builder sees
// them: no attribute without a name, the self-closing flag only right
// before ">" (which decides whether a foreign element stays open), "</>"
// making nothing in the data state, tags and comments cut off by the end of
// the input, a bare doctype keyword at the end, U+0000 in a tag name.
TEST(html, TreesOfCorrectedTokens) {
  // The elements the tree builder adds by itself. Most cases begin with them, so the table spells
  // out just what comes below body.
  const std::string top = "| <html>\n|   <head>\n|   <body>\n";
  struct Case {
    std::string html;
    std::string tree;
  } cases[] = {
      {"<img src=x alt />", top + "|     <img>\n|       alt=\"\"\n|       src=\"x\"\n"},
      {"<details open />", top + "|     <details>\n|       open=\"\"\n"},
      {"<svg><path / d=1>x", top + "|     <svg svg>\n|       <svg path>\n|         d=\"1\"\n|         \"x\"\n"},
      {"<svg><path d=1/>x", top + "|     <svg svg>\n|       <svg path>\n|         d=\"1/\"\n|         \"x\"\n"},
      {"<svg><path d='1'/>x", top + "|     <svg svg>\n|       <svg path>\n|         d=\"1\"\n|       \"x\"\n"},
      {"<p>a</>b</p>", top + "|     <p>\n|       \"ab\"\n"},
      {"<p></></p>", top + "|     <p>\n"},
      {"<title></></title>", "| <html>\n|   <head>\n|     <title>\n|       \"</>\"\n|   <body>\n"},
      {"<p>x<a b", top + "|     <p>\n|       \"x\"\n"},
      {"<p>x</p", top + "|     <p>\n|       \"x\"\n"},
      {"<p><!--", top + "|     <p>\n|       <!--  -->\n"},
      {"<p><!----", top + "|     <p>\n|       <!--  -->\n"},
      {"<p><!-- x --!", top + "|     <p>\n|       <!--  x  -->\n"},
      {"<!DOCTYPE", "| <!DOCTYPE >\n" + top},
      {std::string("<a\0>b</a\0>c", 11), top + "|     <a\xEF\xBF\xBD>\n|       \"b\"\n|     \"c\"\n"},
  };
  // The svg cases differ in where x lands. In "d=1/" the slash belongs to the unquoted value and
  // in "/ d=1" it isn't right before ">", so path stays open and takes the text. After "d='1'/"
  // path is closed and x becomes its sibling. The case with U+0000 gives its length of 11
  // explicitly, because a plain literal would end at the first zero byte.
  for (const Case& c : cases) {
    ParseResult r = parseQuietly(c.html);
    ASSERT_EQ(r.failure, Failure::None) << c.html;
    EXPECT_EQ(dump(r.tree->document), c.tree) << c.html;
  }
  // The doctype cut off by the end of the input selects quirks mode.
  EXPECT_EQ(parseQuietly("<!DOCTYPE").tree->mode, html::Mode::Quirks);
}

// Each attribute keeps where the tokenizer found its name, in the tokens and
// in the tree, whatever the name's first character; the clone the tree
// builder makes of a formatting element keeps those of the tag it copies,
// and attributes a later html tag adds to an html element of its own tag
// have none.
TEST(html, AttributesKeepWhereTheirNamesStand) {
  const std::string page =
      "<html dir=ltr><p id=a =b \"c' <d/e f=\">\" g>x</p><b title=t>y<p>z</b><html lang=en>";
  std::vector<std::pair<std::string, std::uint32_t>> tokenOffsets;
  ParseResult r = html::parse(
      page,
      [&](const Token& t) {
        // The page has a second p start tag without attributes. The test for an empty list keeps
        // the recording to the first one.
        if (t.name == "p" && t.type == TokenType::StartTag && !t.attributes->empty()) {
          for (const Attribute& a : *t.attributes) tokenOffsets.emplace_back(a.key, a.offset);
        }
        return Status();
      },
      generous);
  ASSERT_EQ(r.failure, Failure::None);
  // Gives the first place where the text occurs in page, so the search strings need enough context
  // to be unique up to there: "e f" and "g>" instead of the bare letters.
  auto at = [&](std::string_view name) { return static_cast<std::uint32_t>(page.find(name)); };
  const std::vector<std::pair<std::string, std::uint32_t>> expected = {
      {"id", at("id=")}, {"=b", at("=b")}, {"\"c'", at("\"c'")}, {"<d", at("<d")}, {"e", at("e f")},
      {"f", at("f=")},   {"g", at("g>")}};
  // Odd characters belong to the name: a leading "=", quotes and "<" all start one, and the slash
  // in "<d/e" merely separates two names. The ">" inside the quoted value of f doesn't end the
  // tag.
  EXPECT_EQ(tokenOffsets, expected);

  const Node* p = find(r.tree->document, "p");
  ASSERT_NE(p, nullptr);
  std::vector<std::pair<std::string, std::uint32_t>> treeOffsets;
  for (const Attribute& a : p->attributes()) treeOffsets.emplace_back(a.key, a.offset);
  EXPECT_EQ(treeOffsets, expected);

  // The b end tag arrives while a p is open inside b, so the tree builder closes b and puts a copy
  // of it into that p. Both must point at the same tag in the source.
  std::vector<const Node*> bs;
  for (PreOrder walk(r.tree->document); !walk.done(); walk.next()) {
    if (walk.node()->isElement("b")) bs.push_back(walk.node());
  }
  ASSERT_EQ(bs.size(), 2u);  // the b and its clone inside the second p
  for (const Node* b : bs) {
    ASSERT_EQ(b->attributes().size(), 1u);
    EXPECT_EQ(b->attributes()[0].offset, at("title=t"));
    EXPECT_EQ(b->offset, at("<b"));
  }
  const Node* root = find(r.tree->document, "html");
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->attributes().size(), 2u);
  EXPECT_EQ(root->attributes()[0].key, "dir");
  EXPECT_EQ(root->attributes()[0].offset, at("dir"));
  EXPECT_EQ(root->attributes()[1].key, "lang");
  // This attribute was merged in from the later html tag, so its place doesn't belong to the tag
  // the element came from.
  EXPECT_EQ(root->attributes()[1].offset, Attribute::noOffset);
  // An html element the tree builder made takes the later tag as its own.
  ParseResult implied = parseQuietly("<p>x<html lang=en>");
  ASSERT_EQ(implied.failure, Failure::None);
  const Node* html = find(implied.tree->document, "html");
  ASSERT_NE(html, nullptr);
  ASSERT_EQ(html->attributes().size(), 1u);
  // "<p>x" takes bytes 0 to 3 and "<html " bytes 4 to 9, so lang stands at 10.
  EXPECT_EQ(html->attributes()[0].offset, 10u);
}

// html5lib tree-construction tests, scripting on, documents only.
struct Html5libCase {
  std::string file;
  std::string data;
  std::string expected;
};

// Works line by line and keeps a stack of the open content wrappers. With a template at indent 4,
// its wrapper at 6 and a b at 8, the wrapper's line is dropped and the b moves to 6, where dump
// prints a direct child of the template. Nested templates shift by two more spaces per wrapper.
std::string normaliseExpected(const std::string& document) {
  // Drop template "content" wrappers (their children move up one level) and
  // doctype identifiers; lower-case foreign tag names.
  std::istringstream in(document);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  std::string out;
  std::vector<size_t> contentIndents;  // indents of open "content" wrappers
  for (std::string l : lines) {
    if (l.rfind("| ", 0) == 0) {
      size_t indent = l.find_first_not_of(' ', 2);
      if (indent == std::string::npos) indent = l.size();
      // The search began after the bar and its space, so these two are taken off to get the indent
      // alone. A line at or left of a wrapper's indent is no longer inside it, which is why such
      // wrappers are popped before the line is handled.
      indent -= 2;
      while (!contentIndents.empty() && indent <= contentIndents.back()) contentIndents.pop_back();
      std::string body = l.substr(2 + indent);
      // Only the bare word is a wrapper. Text is quoted and elements have angle brackets, so
      // neither can be taken for one.
      if (body == "content") {
        contentIndents.push_back(indent);
        continue;
      }
      size_t shift = contentIndents.size() * 2;
      indent -= shift;
      if (body.rfind("<!DOCTYPE ", 0) == 0) {
        // The prefix is ten characters long, so the name starts at 10 and runs to the first space
        // or ">". An empty name ends at once and stays "<!DOCTYPE >".
        size_t end = body.find_first_of(" >", 10);
        body = "<!DOCTYPE " + body.substr(10, end - 10) + ">";
      } else if (body.rfind("<svg ", 0) == 0 || body.rfind("<math ", 0) == 0) {
        // Attributes have lines of their own and aren't touched, so viewBox keeps its case. The
        // cast to unsigned char is needed because tolower is undefined for negative values, which
        // bytes above 127 can be.
        for (char& c : body) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      out += "| " + std::string(indent, ' ') + body + "\n";
    } else {
      // Continuation of a multi-line text node.
      out += l + "\n";
    }
  }
  return out;
}

// Returns an empty list if the directory doesn't exist, and leaves it to the calling test to fail
// on that. The environment variable takes precedence over the shared data directory.
std::vector<Html5libCase> loadHtml5lib() {
  std::vector<Html5libCase> cases;
  std::filesystem::path dir = testutil::sharedData("html5lib-tests/tree-construction");
  if (const char* env = std::getenv("HTML5LIB_TESTS")) dir = env;
  if (!std::filesystem::is_directory(dir)) return cases;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() == ".dat") files.push_back(e.path());
  }
  // Directory iteration has no defined order. Sorting gives the same order of cases and messages
  // on every run.
  std::sort(files.begin(), files.end());
  static const std::vector<std::string> headers = {
      "#data", "#errors", "#new-errors", "#document", "#document-fragment", "#script-off", "#script-on"};
  for (const auto& file : files) {
    // Binary mode keeps the bytes as they are, since carriage returns in the input are part of
    // what is tested.
    std::ifstream in(file, std::ios::binary);
    struct Raw {
      std::map<std::string, std::string> sections;
    };
    std::vector<Raw> raw;
    std::string line, current;
    while (std::getline(in, line)) {
      if (std::find(headers.begin(), headers.end(), line) != headers.end()) {
        if (line == "#data") raw.emplace_back();
        current = line;
        // Creates the entry even if no line follows. Markers such as "#script-off" have no
        // content, and the count checks below rely on the key being there.
        if (!raw.empty()) raw.back().sections[current];
        continue;
      }
      // Every line gets its newline back, so a section ends with one more than the input has.
      // Lines before the first "#data" belong to no case and are dropped.
      if (!raw.empty()) raw.back().sections[current] += line + "\n";
    }
    for (Raw& r : raw) {
      if (r.sections.count("#document-fragment") || r.sections.count("#script-off")) continue;
      if (!r.sections.count("#document")) continue;
      std::string data = r.sections["#data"];
      // Takes off the newline added after the last line, so the input is exactly what the file
      // gives. An empty section has nothing to take off.
      if (!data.empty()) data.pop_back();
      std::string document = r.sections["#document"];
      // The blank line that separates tests.
      while (document.size() >= 2 && document.compare(document.size() - 2, 2, "\n\n") == 0) {
        // Leaves exactly one newline at the end, which is how the output of dump ends too.
        document.pop_back();
      }
      cases.push_back({file.filename().string(), data, normaliseExpected(document)});
    }
  }
  return cases;
}

TEST(html, Html5libTreeConstruction) {
  std::vector<Html5libCase> cases = loadHtml5lib();
  ASSERT_FALSE(cases.empty()) << "no html5lib tree-construction tests found";
  size_t passed = 0;
  size_t differing = 0;
  std::vector<std::string> failures;
  for (const Html5libCase& c : cases) {
    // Every start tag's source runs from "<" to ">" and begins with its name.
    ParseResult r = html::parse(
        c.data,
        [&](const Token& t) {
          if (t.type != TokenType::StartTag && t.type != TokenType::SelfClosingTag) return Status();
          EXPECT_TRUE(t.source.size() >= 2 && t.source.front() == '<' && t.source.back() == '>')
              << c.file << ": " << c.data << " [" << t.source << "]";
          // Skips the "<" and takes as many bytes as the name has, then lower-cases them, since
          // the source keeps the page's spelling and the name is already in lower case.
          std::string head(t.source.substr(1, t.name.size()));
          for (char& ch : head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          EXPECT_EQ(head, t.name) << c.file << ": " << c.data;
          return Status();
        },
        generous);
    ASSERT_EQ(r.failure, Failure::None) << c.file << ": " << c.data;
    std::string got = dump(r.tree->document);
    // A case is identified by file and input together, as the same input may occur in several
    // files.
    const bool listed = std::any_of(
        std::begin(testutil::treeDifferences), std::end(testutil::treeDifferences),
        [&](const testutil::TreeDifference& d) { return d.file == c.file && d.data == c.data; });
    if (got == c.expected) {
      ++passed;
      // The list is checked in both directions: an unlisted mismatch fails, and so does a listed
      // case that now matches. Whoever changes the tree's behaviour has to update the list along
      // with it.
      EXPECT_FALSE(listed) << "listed as different but built as the standard builds it: " << c.file << ": " << c.data;
    } else {
      ++differing;
      failures.push_back(c.file + ": " + c.data + "\n--- expected\n" + c.expected + "--- got\n" + got);
      EXPECT_TRUE(listed) << failures.back();
    }
  }
  // Known differences pass silently, so this is the way to see their expected and actual trees.
  if (std::getenv("HTML5LIB_VERBOSE")) {
    for (const std::string& f : failures) std::cout << f << "\n";
  }
  std::cout << "html5lib tree construction: " << passed << " of " << cases.size() << " pass\n";
  RecordProperty("html5lib_passed", static_cast<int>(passed));
  // Every listed difference is among the cases, and nothing else differs.
  EXPECT_EQ(differing, std::size(testutil::treeDifferences));
}

}  // namespace
