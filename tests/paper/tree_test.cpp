/*
 * Checks the functions that read a parsed HTML tree: three ways of extracting text, the text-only
 * rule for metadata values, serialisation of inner markup, attribute and child lookups, and the
 * walk with a callback. Most tests go through parseBody, which wraps a fragment in a full
 * document, parses it and finds the element under test. One test builds its nodes by hand instead.
 * The table-driven tests print the fragment on most failures, so a broken row can be identified.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "paper/paper.h"
#include "html/html.h"

namespace {

using paper::Node;
using support::Status;
using html::Kind;

// Parses a body fragment and returns the tree; the element with id "t" is
// what the tests look at.
struct Parsed {
  // Owns the nodes that target points into, so a Parsed must stay alive for as long as target or
  // anything reached from it is used.
  std::unique_ptr<html::Tree> tree;
  const Node* target = nullptr;
};

// Target stays null when there is no tree or no element has the id, so callers assert on it before
// use.
Parsed parseBody(const std::string& body) {
  auto result = html::parse(
      "<!DOCTYPE html><html><head><title>x</title></head><body>" + body + "</body></html>",
      [](const html::Token&) { return Status(); }, html::Limits{1000000, 256});
  Parsed parsed;
  parsed.tree = std::move(result.tree);
  if (!parsed.tree) return parsed;
  // Stops at the first match in document order, so an outer element wins over a nested one with
  // the same id.
  for (html::PreOrder walk(parsed.tree->document); !walk.done(); walk.next()) {
    const Node* n = walk.node();
    if (n->kind == Kind::Element && paper::attr(n, "id") == "t") {
      parsed.target = n;
      break;
    }
  }
  return parsed;
}

// The text form ends a block or table row inside the target with a line feed, but not the target
// itself: a lone p gives "a", the same p inside a div gives "a\n". The plain form matches that
// text with whitespace runs, including no-break and ideographic spaces, cut to one space and the
// ends trimmed; U+200B is kept. The literal form joins the text nodes unchanged, including script,
// style and template content, which the other two skip.
TEST(paper_tree, TextPlainAndLiteral) {
  struct Case {
    std::string body;
    std::string text;
    std::string plain;
    std::string literal;
  } cases[] = {
      {"<section id=t><p>One</p><p>Two</p></section>", "One\nTwo\n", "One Two", "OneTwo"},
      {"<p id=t>a</p>", "a", "a", "a"},
      {"<div id=t><p>a</p></div>", "a\n", "a", "a"},
      {"<p id=t>One&nbsp;&nbsp;Two</p>", "One\u00a0\u00a0Two", "One Two", "One\u00a0\u00a0Two"},
      {"<div id=t>a<script>s</script><style>y</style><template>z</template>b</div>", "ab", "ab",
       "asyzb"},
      {"<div id=t><br></div>", "\n", "", ""},
      {"<div id=t>a<!-- c -->b</div>", "ab", "ab", "ab"},
      {"<ul id=t><li>a</li><li>b</li></ul>", "a\nb\n", "a b", "ab"},
      {"<dl id=t><dt>a</dt><dd>b</dd></dl>", "a\nb\n", "a b", "ab"},
      {"<div id=t><h1>1</h1><h2>2</h2><h3>3</h3><h4>4</h4><h5>5</h5><h6>6</h6></div>",
       "1\n2\n3\n4\n5\n6\n", "1 2 3 4 5 6", "123456"},
      // tr sits in an implied tbody; only the tr adds a line feed.
      {"<table id=t><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "ab\nc\n", "ab c",
       "abc"},
      {"<div id=t><span>a</span><em>b</em></div>", "ab", "ab", "ab"},
      {"<div id=t> \u3000a\u2028\u0085b\u00a0 </div>", " \u3000a\u2028\u0085b\u00a0 ", "a b",
       " \u3000a\u2028\u0085b\u00a0 "},
      {"<div id=t>x\u200by</div>", "x\u200by", "x\u200by", "x\u200by"},
      {"<div id=t></div>", "", "", ""},
  };
  for (const Case& c : cases) {
    Parsed p = parseBody(c.body);
    // A fatal assertion leaves the whole test, so later rows are not run; the EXPECT checks below
    // let the loop go on.
    ASSERT_NE(p.target, nullptr) << c.body;
    EXPECT_EQ(paper::text(p.target), c.text) << c.body;
    EXPECT_EQ(paper::plain(p.target), c.plain) << c.body;
    EXPECT_EQ(paper::literal(p.target), c.literal) << c.body;
  }
}

// Only the ends are trimmed, so "  a  b  " keeps its two inner spaces. A child element or comment
// is refused before emptiness is considered: a b element holding one space gives the text-only
// error, not the empty one.
TEST(paper_tree, OnlyText) {
  struct Case {
    std::string body;
    std::string value;  // empty: the error below
    std::string error;
  } cases[] = {
      {"<p id=t>  a  b  </p>", "a  b", ""},
      {"<p id=t>\u00a0x\u3000</p>", "x", ""},
      {"<p id=t>a&amp;b</p>", "a&b", ""},
      {"<p id=t>a<b>b</b></p>", "", "metadata values must contain text only"},
      {"<p id=t>a<!-- c --></p>", "", "metadata values must contain text only"},
      {"<p id=t><b> </b></p>", "", "metadata values must contain text only"},
      {"<p id=t> \n \n </p>", "", "metadata values must not be empty"},
      {"<p id=t></p>", "", "metadata values must not be empty"},
  };
  for (const Case& c : cases) {
    Parsed p = parseBody(c.body);
    ASSERT_NE(p.target, nullptr) << c.body;
    auto r = paper::onlyText(p.target);
    // The error column picks the branch, so a row that should succeed must leave it empty.
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << c.body << ": " << r.error();
      EXPECT_EQ(*r, c.value);
    } else {
      ASSERT_FALSE(r.ok()) << c.body;
      EXPECT_EQ(r.error(), c.error) << c.body;
    }
  }
}

// The target's own tag is not part of the result. Void elements close with a slash, and script,
// style, noscript and xmp content is written without escaping. The parser drops one line feed
// right after an opening pre, listing or textarea, so the serialiser puts one back when the
// content still starts with one: "\n\nx" is stored as "\nx" and written as "\n\nx", while "y"
// gains nothing.
TEST(paper_tree, InnerSerialisation) {
  struct Case {
    std::string body;
    // Within a comment, ">" is escaped only where it could end the comment, such as after "-" or
    // "!"; the one after "d" stays as it is.
    std::string inner;
  } cases[] = {
      {"<p id=t>x<br>y</p>", "x<br/>y"},
      {"<p id=t><a title='say \"hi\"' href=\"a?b=1&amp;c=2\">it's</a></p>",
       "<a title=\"say &#34;hi&#34;\" href=\"a?b=1&amp;c=2\">it&#39;s</a>"},
      {"<p id=t>1 &lt; 2 &amp;&amp; 3 &gt; 2&nbsp;&#13;</p>", "1 &lt; 2 &amp;&amp; 3 &gt; 2\u00a0&#13;"},
      {"<div id=t><img src=a.png alt=\"\"><hr><input type=text><wbr></div>",
       "<img src=\"a.png\" alt=\"\"/><hr/><input type=\"text\"/><wbr/>"},
      {"<div id=t><pre>\n\nx</pre><pre>y</pre><listing>\n\nz</listing></div>",
       "<pre>\n\nx</pre><pre>y</pre><listing>\n\nz</listing>"},
      {"<div id=t><textarea>\n\nq</textarea></div>", "<textarea>\n\nq</textarea>"},
      {"<div id=t><script>if (a<b && c>d) {}</script><style>p>q{}</style></div>",
       "<script>if (a<b && c>d) {}</script><style>p>q{}</style>"},
      // Scripting is on, so noscript content is raw text.
      {"<div id=t><noscript><b>x</b></noscript><xmp><i></xmp></div>",
       "<noscript><b>x</b></noscript><xmp><i></xmp>"},
      {"<div id=t><title>a&amp;b</title></div>", "<title>a&amp;b</title>"},
      {"<div id=t><!--a&b->c!>d>e--></div>", "<!--a&amp;b-&gt;c!&gt;d>e-->"},
      {"<ul id=t><li>a<ul><li>b</li></ul></li></ul>", "<li>a<ul><li>b</li></ul></li>"},
      {"<div id=t><template><b>t</b></template></div>", "<template><b>t</b></template>"},
  };
  for (const Case& c : cases) {
    Parsed p = parseBody(c.body);
    ASSERT_NE(p.target, nullptr) << c.body;
    EXPECT_EQ(paper::inner(p.target), c.inner) << c.body;
  }
}

TEST(paper_tree, InnerOfHandBuiltNodes) {
  // Comments that start with ">" and attributes with a namespace cannot come
  // out of a paper's tree builder, but the serialiser handles them.
  html::Tree tree;
  Node* root = tree.add(Kind::Element, "div");
  tree.add(Kind::Comment, ">a->", root);
  // The attribute is given as prefix, name and value, and the first two are joined with a colon on
  // output. An empty element that is not void still gets a closing tag.
  tree.add(Kind::Element, "use", root, {{"xlink", "href", "#i"}});
  // Written as a numeric reference, because a raw carriage return would become a line feed when
  // parsed again.
  tree.add(Kind::Text, "\r", root);
  EXPECT_EQ(paper::inner(root), "<!--&gt;a-&gt;--><use xlink:href=\"#i\"></use>&#13;");
}

TEST(paper_tree, AttrHasElementsContains) {
  Parsed p = parseBody("<p id=t data-empty=\"\" class=a CLASS=b>x<!--c--><b>1</b> <i>2</i>y</p>");
  ASSERT_NE(p.target, nullptr);
  // The parser lowercases attribute names and keeps the first duplicate, so CLASS=b is dropped.
  EXPECT_EQ(paper::attr(p.target, "class"), "a");
  EXPECT_EQ(paper::attr(p.target, "data-empty"), "");
  // An absent attribute and an empty one both read as an empty string; only has() tells them
  // apart.
  EXPECT_EQ(paper::attr(p.target, "missing"), "");
  EXPECT_TRUE(paper::has(p.target, "data-empty"));
  EXPECT_FALSE(paper::has(p.target, "missing"));
  // Lookup is case-sensitive and expects the lowercase name.
  EXPECT_FALSE(paper::has(p.target, "Class"));

  // Text and comment children are left out, and document order is kept.
  std::vector<const Node*> children = paper::elements(p.target);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0]->data, "b");
  EXPECT_EQ(children[1]->data, "i");
}

// The walk is pre-order and starts with the target itself. A failed status from the callback ends
// it at once and comes back to the caller, so neither the children of b nor its later sibling s
// are reached.
TEST(paper_tree, WalkStopsAtTheFirstFailure) {
  Parsed p = parseBody("<div id=t><i>1</i><b><u>2</u></b><s>3</s></div>");
  ASSERT_NE(p.target, nullptr);
  std::vector<std::string> visited;
  Status s = paper::walk(p.target, [&](const Node* n) -> Status {
    // The "#" keeps text nodes apart from elements, since data holds the text for one and the tag
    // name for the other.
    visited.push_back(n->kind == Kind::Text ? "#" + std::string(n->data) : std::string(n->data));
    // Runs after the push, which is why b itself is still in the expected list.
    if (n->data == "b") return support::fail("stop at b");
    return Status();
  });
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "stop at b");
  EXPECT_EQ(visited, (std::vector<std::string>{"div", "i", "#1", "b"}));

  // The same vector is reused, so entries from the stopped walk have to go first.
  visited.clear();
  Status all = paper::walk(p.target, [&](const Node* n) -> Status {
    visited.push_back(n->kind == Kind::Text ? "#" + std::string(n->data) : std::string(n->data));
    return Status();
  });
  EXPECT_TRUE(all.ok());
  EXPECT_EQ(visited, (std::vector<std::string>{"div", "i", "#1", "b", "u", "#2", "s", "#3"}));
}

}  // namespace
