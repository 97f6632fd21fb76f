// The Markdown renderer on small HTML fragments, parsed by the real HTML5 tree
// builder, with exact expected Markdown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "read/markdown.h"
#include "read/read.h"
#include "support/html.h"

namespace {

using support::html::Kind;
using support::html::Node;
namespace read = vesk::read;

// A parsed page that keeps its tree alive.
struct Page {
  // find hands out raw pointers into this tree, so a Page must stay alive as long as any node from
  // it is used.
  std::unique_ptr<support::html::Tree> tree;

  // The first element with the tag, in document order.
  const Node* find(std::string_view tag) const {
    // A stack of its own instead of recursion keeps deep nesting, such as the 200 quotes below,
    // off the call stack.
    std::vector<const Node*> stack{tree->document};
    while (!stack.empty()) {
      const Node* node = stack.back();
      stack.pop_back();
      if (node->kind == Kind::Element && node->data == tag) return node;
      std::vector<const Node*> children;
      for (const Node* c = node->firstChild; c; c = c->nextSibling) children.push_back(c);
      // Children go on in reverse, so the first child is popped next and its whole subtree is
      // searched before its siblings. For a parent with a and b the stack ends in b, a.
      stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return nullptr;
  }
};

Page parsePage(std::string_view html) {
  auto result = support::html::parse(
      html, [](const support::html::Token&) { return support::Status(); },
      support::html::Limits{10'000'000, 100'000});
  // EXPECT and not ASSERT, because the fatal form returns without a value and does not compile in
  // a function that returns a Page.
  EXPECT_EQ(result.failure, support::html::Failure::None);
  return Page{std::move(result.tree)};
}

// The fragment as the content of a section of a page.
Page sectionPage(std::string_view fragment) {
  // The wrapper comes first in document order, so find("section") gives it even when the fragment
  // holds sections of its own.
  return parsePage("<!DOCTYPE html><html><head><title>t</title></head><body><section>" +
                   std::string(fragment) + "</section></body></html>");
}

std::string sectionMarkdown(std::string_view fragment) {
  Page page = sectionPage(fragment);
  const Node* section = page.find("section");
  EXPECT_NE(section, nullptr);
  // The failed EXPECT above does not return, so a missing section needs its own way out. The
  // result is a string of its own and outlives page.
  return section ? read::markdownChildren(section) : std::string();
}

struct Case {
  std::string name;
  std::string html;
  std::string markdown;
};

void expectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(sectionMarkdown(c.html), c.markdown) << c.name << "\nHTML: " << c.html;
  }
}

TEST(read_escaped, EscapesMarkdownAndHtmlCharactersOnce) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a_b*c", "a\\_b\\*c"},
      {"x < y", "x &lt; y"},
      {"a > b", "a &gt; b"},
      {"[link]", "\\[link\\]"},
      {"`tick`", "\\`tick\\`"},
      {"back\\slash", "back\\\\slash"},
      {"\\*", "\\\\\\*"},
      {"& # | ! ( ) { } + - . ~", "& # | ! ( ) { } + - . ~"},
      {"&lt;", "&lt;"},
      {"日本_語", "日本\\_語"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read::escaped(text), expected) << text;
}

TEST(read_inline_text, CollapsesWhiteSpaceAndKeepsOneSpaceAtAsciiEnds) {
  // White space of any kind inside the text shrinks to one space, but at the ends only an ASCII
  // space, tab, line feed or carriage return leaves one. So a form feed before a vanishes, while a
  // line feed before a becomes a space.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"   ", " "},
      {"\n\t ", " "},
      {"\u00a0", " "},
      {"a", "a"},
      {" a  b ", " a b "},
      {"\na\tb\r", " a b "},
      {"\fa\u000b", "a"},  // form feed and vertical tab are white space, not space-making ends
      {"\u00a0a\u00a0", "a"},
      {"\u3000a b\u2003", "a b"},
      {"a\u2028\u2029\u202f\u205f\u1680\u0085b", "a b"},
      {"a\u200bb", "a\u200bb"},  // zero width space is not white space
      {" a_b ", " a\\_b "},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read::inlineText(text), expected) << text;
}

TEST(read_code_fence, IsLongerThanTheLongestBacktickRun) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "```"},     {"a`b", "```"},     {"a``b", "```"},
      {"```", "````"}, {"a`````b", "``````"}, {"`` ` ```` `", "`````"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read::codeFence(text), expected) << text;
}

TEST(read_markdown, HeadingsParagraphsAndInlineElements) {
  // White space between inline elements becomes one space, but between blocks it merges with the
  // line feeds around it into one blank line. A br is a single line feed, so the texts on its two
  // sides stay on adjacent lines. span, small, time and s add nothing of their own, so their texts
  // join as "abcd".
  expectCases({
      {"section of heading, paragraph and list",
       "<h2>Results</h2>\n<p>We found <strong>3</strong> effects</p>\n"
       "<ul>\n<li>One</li>\n<li>Two</li>\n</ul>\n",
       "## Results\n\nWe found **3** effects\n\n- One\n- Two"},
      {"heading levels", "<h3>  A <em>b</em> </h3><h6>six</h6><h1>one</h1>",
       "### A *b*\n\n###### six\n\n# one"},
      {"empty heading", "<p>a</p><h4> </h4><p>b</p>", "a\n\n####\n\nb"},
      {"white space between inline elements", "<p><em>a</em> <b>b</b>\n<i>c</i></p>",
       "*a* **b** *c*"},
      {"white space between blocks", "<p>a</p>   \n  <p>b</p>", "a\n\nb"},
      {"emphasis keeps its spaces", "<p>x<em> y</em>z</p>", "x* y*z"},
      {"sub and sup", "<p>H<sub>2</sub>O e<sup>x</sup></p>", "H_(2)O e^(x)"},
      {"br and hr", "<p>a<br>b</p><hr><p>c</p>", "a\nb\n\n---\n\nc"},
      {"block elements", "<div>a</div><figure><figcaption>cap</figcaption></figure>"
       "<details><summary>s</summary>d</details><dl><dt>t</dt><dd>d</dd></dl>",
       "a\n\ncap\n\ns\n\nd\n\nt\n\nd"},
      {"other elements give their content",
       "<p><span>a</span><small>b</small><time>c</time><s>d</s></p>", "abcd"},
      {"text escaped in blocks", "<p>a_b *c* &lt;d&gt; &amp;</p>", "a\\_b \\*c\\* &lt;d&gt; &"},
      {"text directly in the section", "  plain  <p>para</p> tail ", "plain\n\npara\n\n tail"},
      {"no-break spaces at the ends of a text vanish", "<p>a<b>&nbsp;x&nbsp;</b>b</p>",
       "a**x**b"},
  });
}

TEST(read_markdown, CodeAndPre) {
  // The fence is chosen from the text it encloses: the pre with a line of three backticks gets
  // four, so that line cannot end the block. The clean-up must leave the blank lines and trailing
  // spaces inside it alone. Script text, omitted elsewhere, shows inside a pre because the text is
  // taken literally.
  expectCases({
      {"inline code without backticks", "<p><code>a_b</code></p>", "` a_b `"},
      {"inline code with one backtick", "<p><code>a`b</code></p>", "``` a`b ```"},
      {"inline code with three backticks", "<p><code>a```b</code></p>", "```` a```b ````"},
      {"inline code text spans elements", "<p><code>a<b>*</b>c</code></p>", "` a*c `"},
      {"pre keeps its text byte for byte",
       "<pre>x = 1  \n\n\n  y = [2]\n</pre>",
       "```\nx = 1  \n\n\n  y = [2]\n\n```"},
      {"pre with a fence line inside", "<pre>a\n```\nb</pre><p>after</p>",
       "````\na\n```\nb\n````\n\nafter"},
      {"pre holding code", "<pre><code>if (a &lt; b) {}\n</code></pre>",
       "```\nif (a < b) {}\n\n```"},
      {"pre content includes script text", "<pre>a<script>s</script></pre>", "```\nas\n```"},
  });
}

TEST(read_markdown, ListsAndNumbering) {
  // The parse of start must refuse what a lenient number parser takes, such as the leading space
  // in " 3", and counting must not wrap at the limit: the item after 9223372036854775807 is
  // 9223372036854775808. An empty item leaves a bare marker, whose trailing space the clean-up
  // takes, and a list without items leaves only line feeds that merge into the blank line around
  // it.
  expectCases({
      {"ol start 3", "<ol start=\"3\"><li>a</li><li>b</li><li>c</li></ol>", "3. a\n4. b\n5. c"},
      {"ol start not a number", "<ol start=\"x\"><li>a</li><li>b</li><li>c</li></ol>",
       "1. a\n2. b\n3. c"},
      {"ol start negative", "<ol start=\"-1\"><li>a</li><li>b</li><li>c</li></ol>",
       "-1. a\n0. b\n1. c"},
      {"ol start with plus sign", "<ol start=\"+07\"><li>a</li></ol>", "7. a"},
      {"ol start with a space", "<ol start=\" 3\"><li>a</li></ol>", "1. a"},
      {"ol start at the 64-bit maximum counts on",
       "<ol start=\"9223372036854775807\"><li>a</li><li>b</li></ol>",
       "9223372036854775807. a\n9223372036854775808. b"},
      {"ol start beyond 64 bits", "<ol start=\"9223372036854775808\"><li>a</li></ol>", "1. a"},
      {"ol start at the 64-bit minimum",
       "<ol start=\"-9223372036854775808\"><li>a</li></ol>", "-9223372036854775808. a"},
      {"continuation indent follows the marker width",
       "<ol><li>1</li><li>2</li><li>3</li><li>4</li><li>5</li><li>6</li><li>7</li>"
       "<li>8</li><li>i<br>j</li><li>k<br>l</li></ol>",
       "1. 1\n2. 2\n3. 3\n4. 4\n5. 5\n6. 6\n7. 7\n8. 8\n9. i\n   j\n10. k\n    l"},
      {"item of two paragraphs", "<ul><li><p>a</p><p>b</p></li></ul>", "- a\n\n  b"},
      {"nested list", "<ul><li>a<ul><li>b<br>c</li></ul></li></ul>", "- a\n\n  - b\n    c"},
      {"hidden li is still an item", "<ul><li hidden>x</li><li>y</li></ul>", "- x\n- y"},
      {"hidden content of an item is left out", "<ul><li>x<span hidden>h</span></li></ul>",
       "- x"},
      {"text and other elements in a list are ignored", "<ul>junk<li>a</li>more</ul>", "- a"},
      {"list without items", "<p>x</p><ul></ul><p>y</p>", "x\n\ny"},
      {"empty item", "<ul><li>a</li><li> </li><li>c</li></ul>", "- a\n-\n- c"},
      {"li outside a list gives its content", "<div>a<li>x</li>b</div>", "axb"},
  });
}

TEST(read_markdown, Blockquotes) {
  // A quote with one br holds two lines and each gets one prefix. A nested quote brings two line
  // feeds before it, so one line with a bare > parts a from "> > b". An empty quote still writes
  // its marker.
  expectCases({
      {"one paragraph", "<blockquote><p>quoted</p></blockquote>", "> quoted"},
      {"two paragraphs", "<blockquote><p>a</p><p>b</p></blockquote>", "> a\n>\n>\n>\n> b"},
      {"line break", "<blockquote>a<br>b</blockquote>", "> a\n> b"},
      {"nested", "<blockquote>a<blockquote>b</blockquote></blockquote>", "> a\n>\n> > b"},
      {"empty", "<p>x</p><blockquote> </blockquote><p>y</p>", "x\n\n>\n\ny"},
  });
}

TEST(read_markdown, LinksCitationsAndImages) {
  // Text and destination follow different rules: for href "a_b" without content the text is
  // escaped and the destination is not. The brace in a cite value is kept, so "a_b}" ends in two
  // braces. A missing href gives empty parentheses.
  expectCases({
      {"link", "<p><a href=\"https://example.org/a\">text</a></p>", "[text](https://example.org/a)"},
      {"link text is trimmed", "<p><a href=\"u\">  t <em>e</em>  </a></p>", "[t *e*](u)"},
      {"link without text shows its href escaped", "<p><a href=\"a_b\"></a></p>",
       "[a\\_b](a_b)"},
      {"link of white space only", "<p><a href=\"u\"> </a></p>", "[u](u)"},
      {"parentheses in the destination", "<p><a href=\"x(1) y\">t</a></p>", "[t](x%281%29 y)"},
      {"destination not escaped otherwise", "<p><a href=\"a_b*&lt;c&gt;\">t</a></p>",
       "[t](a_b*<c>)"},
      {"citation", "<p><a href=\"p.html\" data-cite=\"strong\">P</a></p>",
       "[P](p.html) {cite: strong}"},
      {"citation value unchanged", "<p><a href=\"p\" data-cite=\"a_b}\">P</a></p>",
       "[P](p) {cite: a_b}}"},
      {"empty citation", "<p><a href=\"p\" data-cite=\"\">P</a></p>", "[P](p)"},
      {"link without href", "<p><a>t</a></p>", "[t]()"},
      {"image", "<p><img src=\"250101-001-02-d4e5f6.png\" alt=\"x*y_z\"></p>",
       "![x\\*y\\_z](250101-001-02-d4e5f6.png)"},
      {"image without alt", "<p><img src=\"a(b).png\"></p>", "![](a(b).png)"},
      {"image in a link", "<p><a href=\"u\"><img src=\"i\" alt=\"a\"></a></p>", "[![a](i)](u)"},
  });
}

TEST(read_markdown, OmittedNodes) {
  // An omitted element renders as the empty string, so a and b on either side of it join as "ab";
  // around a hidden block the one blank line comes from its neighbours.
  expectCases({
      {"hidden, aria-hidden, script, style, template and comment",
       "<p>a<span hidden>x</span><span hidden=\"\">x</span><span aria-hidden=\"TRUE\">y</span>"
       "<script>z</script><style>s</style><template>t</template><!-- c -->b</p>",
       "ab"},
      {"aria-hidden false renders", "<p><span aria-hidden=\"false\">v</span></p>", "v"},
      {"aria-hidden with spaces renders", "<p><span aria-hidden=\" true\">v</span></p>", "v"},
      {"hidden block", "<p>a</p><div hidden><p>x</p></div><p>b</p>", "a\n\nb"},
      {"hidden table", "<p>a</p><table hidden><tr><td>x</td></tr></table>", "a"},
  });
}

TEST(read_markdown, Tables) {
  // A cell is rendered, trimmed and put on one line: the four line feeds between two paragraphs
  // become four br tags, which the clean-up does not collapse. In the nested case the inner table
  // appears in the first cell with its pipes escaped, and its row b is collected again as a row of
  // the outer table, padded to two cells. Rows keep source order, so a tfoot written first
  // supplies the header. A caption stays outside the rows, so its pipe and line feed need no
  // change.
  expectCases({
      {"caption, header and escaped pipe",
       "<table><caption>Data</caption><tr><th>A</th><th>B</th></tr>"
       "<tr><td>1</td><td>2|3</td></tr></table>",
       "Data\n\n| A | B |\n| --- | --- |\n| 1 | 2\\|3 |"},
      {"short rows padded", "<table><tr><td>a</td><td>b</td></tr><tr><td>x</td></tr></table>",
       "| a | b |\n| --- | --- |\n| x |  |"},
      {"first row of td is the header", "<table><tr><td>h</td></tr><tr><th>b</th></tr></table>",
       "| h |\n| --- |\n| b |"},
      {"cell of two paragraphs", "<table><tr><td><p>a</p><p>b</p></td></tr></table>",
       "| a<br><br><br><br>b |\n| --- |"},
      {"br in a cell", "<table><tr><td>a<br>b</td></tr></table>", "| a<br>b |\n| --- |"},
      {"all rows empty", "<table><tr></tr><tr></tr></table>", "|  |\n|  |\n|  |"},
      {"no rows: the content without table syntax", "<table><caption>Only *this*</caption></table>",
       "Only \\*this\\*"},
      {"hidden row still collected",
       "<table><tr><td>a</td></tr><tr hidden><td>b</td></tr></table>", "| a |\n| --- |\n| b |"},
      {"later caption wins",
       "<table><caption>One</caption><caption>Two</caption><tr><td>x</td></tr></table>",
       "Two\n\n| x |\n| --- |"},
      {"caption written unescaped", "<table><caption>a|b<br>c</caption><tr><td>x</td></tr></table>",
       "a|b\nc\n\n| x |\n| --- |"},
      {"cells are trimmed, other children of tr ignored",
       "<table><tr><td>  a  </td><th> b </th></tr></table>", "| a | b |\n| --- | --- |"},
      {"nested table: rendered in the cell and its rows collected",
       "<table><tr><td>a<table><tr><td>b</td></tr></table></td><td>c</td></tr></table>",
       "| a<br><br>\\| b \\|<br>\\| --- \\| | c |\n| --- | --- |\n| b |  |"},
      {"table between paragraphs", "<p>x</p><table><tr><td>1</td></tr></table><p>y</p>",
       "x\n\n| 1 |\n| --- |\n\ny"},
      {"thead, tbody and tfoot rows in order",
       "<table><tfoot><tr><td>f</td></tr></tfoot><thead><tr><th>h</th></tr></thead>"
       "<tbody><tr><td>b</td></tr></tbody></table>",
       "| f |\n| --- |\n| h |\n| b |"},
  });
}

TEST(read_table, WritesLineFeedsAroundTheTable) {
  Page page = sectionPage("<table><caption>Data</caption><tr><th>A</th></tr></table>");
  // Two line feeds open the table and two part the caption from it; the last row ends with one and
  // the table adds another.
  EXPECT_EQ(read::tableMD(page.find("table")), "\n\nData\n\n| A |\n| --- |\n\n");
  EXPECT_EQ(read::renderMD(page.find("table")), "\n\nData\n\n| A |\n| --- |\n\n");
}

TEST(read_render, ElementsAndChildrenBeforeTheCleanUp) {
  Page page = sectionPage("<p> a </p><ul></ul><em> e </em><a href=\"h\"> </a><!--c-->");
  const Node* section = page.find("section");
  EXPECT_EQ(read::renderMD(page.find("p")), "\n\na\n\n");
  EXPECT_EQ(read::renderMD(page.find("ul")), "\n\n\n\n");
  EXPECT_EQ(read::renderMD(page.find("em")), "* e *");
  // The link holds a lone space, which trims to nothing, so its href h serves as its text.
  EXPECT_EQ(read::childrenMD(section), "\n\na\n\n\n\n\n\n* e *[h](h)");
  EXPECT_TRUE(read::omitted(section->lastChild));
  EXPECT_FALSE(read::omitted(section));
  EXPECT_FALSE(read::omitted(page.tree->document));
}

TEST(read_clean_up, CollapsesBlankLinesAndTrailingSpaceOutsideCode) {
  // Blank here includes lines of spaces, tabs or a no-break space. Inside a fence neither blank
  // lines nor trailing spaces change, and an unclosed fence keeps everything up to the end, where
  // the outer trim still takes the spaces after "rest". That trim also removes the indentation of
  // a fence on the first line, but not of one further down.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  \n\na  \n\n\n\nb\t \n", "a\n\nb"},
      {"a\n \t \n\u00a0\nb", "a\n\nb"},
      {"  indented  ", "indented"},
      {"a\n  b  ", "a\n  b"},
      {"```\nx  \n\n\n```\n\n\ny", "```\nx  \n\n\n```\n\ny"},
      {"````\n```\n  \n\n````\nz  ", "````\n```\n  \n\n````\nz"},
      {"  ```  \ncode  \n\n\n  ```\n\n\nz", "```  \ncode  \n\n\n  ```\n\nz"},
      {"```\nunclosed  \n\n\nrest  ", "```\nunclosed  \n\n\nrest"},
      {"``\n\n\nb", "``\n\nb"},
      {"```x\n\n\nb", "```x\n\nb"},
      {"", ""},
      {" \n \n ", ""},
  };
  for (const auto& [input, expected] : cases) {
    // cleanUp edits in place and the cases are const, so it works on a copy, which also leaves
    // input whole for the message.
    std::string text = input;
    read::cleanUp(text);
    EXPECT_EQ(text, expected) << input;
  }
}

TEST(read_markdown, DeepNestingRendersEveryLevel) {
  std::string quotes;
  for (int i = 0; i < 200; ++i) quotes += "<blockquote>";
  quotes += "x<br>y";
  std::string prefix;
  for (int i = 0; i < 200; ++i) prefix += "> ";
  EXPECT_EQ(sectionMarkdown(quotes), prefix + "x\n" + prefix + "y");

  std::string lists;
  for (int i = 0; i < 100; ++i) lists += "<ul><li>" + std::to_string(i);
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    if (i > 0) expected += "\n\n" + std::string(static_cast<size_t>(2 * i), ' ');
    expected += "- " + std::to_string(i);
  }
  EXPECT_EQ(sectionMarkdown(lists), expected);
}

// Each level of tables nested in cells doubles the output, so deep nesting
// must stop on the work budget instead of running for ever.
TEST(read_markdown, NestedTablesStopOnTheWorkBudget) {
  std::string html;
  // Every cell holds text and, except the innermost, the next table. That table is rendered in the
  // cell and its rows are collected again by the tables around it, so 60 levels would repeat the
  // innermost text 2 to the power of 59 times.
  for (int i = 0; i < 60; ++i) html += "<table><tr><td>cell " + std::to_string(i);
  for (int i = 0; i < 60; ++i) html += "</td></tr></table>";
  Page page = sectionPage(html);
  const Node* section = page.find("section");
  read::Budget budget;
  // 1 << 23 is 8,388,608 units, spent long before the innermost text has been written out that
  // often; the value bounds how long the test runs.
  budget.remaining = 1 << 23;
  auto markdown = read::renderSection(section, budget);
  ASSERT_FALSE(markdown.ok());
  EXPECT_EQ(markdown.error(), "paper section too large to render");
  EXPECT_TRUE(budget.exhausted);

  // A few levels render in full.
  read::Budget small;
  small.remaining = 1 << 20;
  Page three = sectionPage("<table><tr><td>a<table><tr><td>b<table><tr><td>c"
                           "</td></tr></table></td></tr></table></td></tr></table>");
  auto rendered = read::renderSection(three.find("section"), small);
  ASSERT_TRUE(rendered.ok());
  // c comes out four times for three levels: twice in the first row, once in the row of b and once
  // as its own row. The number of backslashes before a pipe is the number of cells around its
  // table.
  EXPECT_EQ(*rendered,
            "| a<br><br>\\| b<br><br>\\\\| c \\\\|<br>\\\\| --- \\\\| \\|<br>\\| --- \\|<br>\\| c \\| |\n"
            "| --- |\n"
            "| b<br><br>\\| c \\|<br>\\| --- \\| |\n"
            "| c |");
}

TEST(read_markdown, WideHeaderOverManyEmptyRowsStopsBeforeWriting) {
  std::string table = "<table><tr>";
  for (int i = 0; i < 2000; ++i) table += "<td>x</td>";
  table += "</tr>";
  // Each empty row is padded to all 2000 columns, 2 + 1999 * 3 + 3 = 6002 bytes, so these rows
  // turn a short input into about 12 MB.
  for (int i = 0; i < 2000; ++i) table += "<tr></tr>";
  Page page = sectionPage(table + "</table>");
  read::Budget budget;
  budget.remaining = 1 << 20;  // the padded table needs 12 MB
  auto markdown = read::renderSection(page.find("section"), budget);
  ASSERT_FALSE(markdown.ok());
  EXPECT_GT(budget.remaining, 1u << 19);  // refused before the rows were written

  Page small = sectionPage("<table><tr><td>a</td><td>b</td><td>c</td></tr><tr></tr></table>");
  read::Budget enough;
  // The three lines take 13 + 19 + 10 characters and a few line feeds, so 200 units leave room:
  // the size check must not refuse a small padded table.
  enough.remaining = 200;
  auto rendered = read::renderSection(small.find("section"), enough);
  ASSERT_TRUE(rendered.ok());
  EXPECT_EQ(*rendered, "| a | b | c |\n| --- | --- | --- |\n|  |  |  |");
}

TEST(read_markdown, BudgetCountsEveryByte) {
  Page page = sectionPage("<p>" + std::string(1000, 'x') + "</p>");
  read::Budget tight;
  // One unit less than the 1000 bytes of text, so the render must fail whatever else it counts.
  tight.remaining = 999;
  EXPECT_FALSE(read::renderSection(page.find("section"), tight).ok());
  read::Budget enough;
  enough.remaining = 1100;
  auto markdown = read::renderSection(page.find("section"), enough);
  ASSERT_TRUE(markdown.ok());
  EXPECT_EQ(*markdown, std::string(1000, 'x'));
}

}  // namespace
