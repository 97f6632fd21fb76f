// The element forms on small fragments with exact expected Markdown
// (element.cpp).
#include "page.h"

namespace {

using namespace read_test;

TEST(read_markdown, HeadingsParagraphsAndInlineElements) {
  // Inline elements keep the white space within them, so the em around " y" gives "* y*". In "text
  // directly in the section" the last text renders as " tail ": the trim at the end takes the
  // final space, but a space at the start of a line stays. An empty heading is four # signs and a
  // space, which the clean-up shortens to the bare signs.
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
  // Both elements take the plain text of their subtree, so a b inside code adds no asterisks and
  // nothing is escaped. One backtick in inline code makes the fence three long, three make it
  // four. A pre ending in a line feed shows an empty line before the closing fence, since the
  // fence adds a line feed of its own.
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
  // A start value counts when the whole attribute is a number that fits 64 bits: "+07" gives 7,
  // while " 3" and 9223372036854775808 fall back to 1. Further lines of an item are indented by
  // the width of its marker, three for "9. " and four for "10. ". A hidden li keeps both its place
  // and its content.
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
  // Each line feed inside a quote is followed by "> " before the clean-up runs. Two paragraphs are
  // four line feeds apart, so three such lines come between them; they lose their trailing space
  // but are not blank, so they do not collapse as they would in a list item.
  expectCases({
      {"one paragraph", "<blockquote><p>quoted</p></blockquote>", "> quoted"},
      {"two paragraphs", "<blockquote><p>a</p><p>b</p></blockquote>", "> a\n>\n>\n>\n> b"},
      {"line break", "<blockquote>a<br>b</blockquote>", "> a\n> b"},
      {"nested", "<blockquote>a<blockquote>b</blockquote></blockquote>", "> a\n>\n> > b"},
      {"empty", "<p>x</p><blockquote> </blockquote><p>y</p>", "x\n\n>\n\ny"},
  });
}

TEST(read_markdown, LinksCitationsAndImages) {
  // Only parentheses are encoded in a link's destination, so "x(1) y" becomes "x%281%29 y" with
  // its space kept; an image source is written as it is. A link whose trimmed text is empty shows
  // its escaped href instead, but an image inside counts as text. The cite suffix appears only for
  // a non-empty value.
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
  // The hidden attribute counts by its presence, with or without a value, while aria-hidden must
  // equal "true" apart from letter case; " true" is not trimmed first and so does not hide.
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

TEST(read_render, ElementsAndChildrenBeforeTheCleanUp) {
  Page page = sectionPage("<p> a </p><ul></ul><em> e </em><a href=\"h\"> </a><!--c-->");
  const Node* section = page.find("section");
  EXPECT_EQ(read::renderMD(page.find("p")), "\n\na\n\n");
  EXPECT_EQ(read::renderMD(page.find("ul")), "\n\n\n\n");
  EXPECT_EQ(read::renderMD(page.find("em")), "* e *");
  // Six line feeds follow the a: two close the paragraph and the empty list adds four. They remain
  // because childrenMD gives back text that has not been through cleanUp.
  EXPECT_EQ(read::childrenMD(section), "\n\na\n\n\n\n\n\n* e *[h](h)");
  const Node* comment = section->firstChild;
  while (comment->nextSibling) comment = comment->nextSibling;
  EXPECT_TRUE(read::omitted(comment));
  EXPECT_FALSE(read::omitted(section));
  EXPECT_FALSE(read::omitted(page.tree->document));
}

TEST(read_markdown, DeepNestingRendersEveryLevel) {
  std::string quotes;
  for (int i = 0; i < 200; ++i) quotes += "<blockquote>";
  // The quotes are left open; the section's end tag closes them in the parser. Each quote holds
  // only the next one, whose outer line feeds are trimmed, so the 200 prefixes meet on one line.
  quotes += "x<br>y";
  std::string prefix;
  for (int i = 0; i < 200; ++i) prefix += "> ";
  EXPECT_EQ(sectionMarkdown(quotes), prefix + "x\n" + prefix + "y");

  std::string lists;
  for (int i = 0; i < 100; ++i) lists += "<ul><li>" + std::to_string(i);
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    // An item's text comes before its nested list, so a blank line parts the levels; the item of
    // level 2 starts after four spaces, two for each marker around it.
    if (i > 0) expected += "\n\n" + std::string(static_cast<size_t>(2 * i), ' ');
    expected += "- " + std::to_string(i);
  }
  EXPECT_EQ(sectionMarkdown(lists), expected);
}

// Each level of tables nested in cells doubles the output, so deep nesting
// must stop on the work budget instead of running for ever.

// Every line of a list item or blockquote starts with the indentation of all
// blocks around it, outermost first, whatever writes the line feed.
TEST(read_markdown, NestedBlocksIndentEveryLine) {
  // The pre sits under "9. " and "- ", so its lines start with 3 + 2 = 5 spaces; p loses its
  // trailing spaces because the opening fence shares a line with the marker and the clean-up sees
  // no code block there. Content is trimmed before it is prefixed, so line feeds at the end of a
  // quote leave no empty quote lines. The marker of the smallest 64-bit number is 22 characters
  // wide and indents by 22.
  expectCases({
      {"list in a blockquote", "<blockquote><ul><li>a<br>b</li><li>c</li></ul></blockquote>",
       "> - a\n>   b\n> - c"},
      {"blockquote in a list item", "<ul><li>x<blockquote>q<br>r</blockquote>y</li></ul>",
       "- x\n\n  > q\n  > r\n\n  y"},
      {"code block in nested items keeps its lines",
       "<ol start=\"9\"><li>a<ul><li><pre>p  \n\nq</pre></li></ul></li></ol>",
       "9. a\n\n   - ```\n     p\n\n     q\n     ```"},
      {"caption lines in an item", "<ul><li><table><caption>c<br>d</caption><tr><td>x</td></tr>"
       "</table></li></ul>",
       "- c\n  d\n\n  | x |\n  | --- |"},
      {"line feeds at the end of a quote go with their indentation",
       "<blockquote>a<br><br> <br></blockquote><p>b</p>", "> a\n\nb"},
      {"a line of white space in a quote", "<blockquote>a<br> <br>b</blockquote>",
       "> a\n>\n> b"},
      {"empty quote in a quote", "<blockquote>a<blockquote> </blockquote></blockquote>",
       "> a\n>\n> >"},
      {"quote in a quote in an item",
       "<ol start=\"-9223372036854775808\"><li><blockquote>u<blockquote>v<br>w</blockquote>"
       "</blockquote></li><li>z</li></ol>",
       "-9223372036854775808. > u\n                      >\n                      > > v\n"
       "                      > > w\n-9223372036854775807. z"},
      {"item ends with a nested list", "<ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>",
       "- a\n\n  - b\n- c"},
  });
}

// 120 nested ordered lists around many lines: the markers share the first
// line, and each further line comes out once, under the indentation of all 120.
TEST(read_markdown, DeeplyNestedListsIndentEachLineOnce) {
  const std::string start = "<ol start=\"-9223372036854775808\"><li>";
  std::string html;
  // No text stands between the lists, so the leading line feeds of each inner list are trimmed and
  // the markers follow one another directly.
  for (int i = 0; i < 120; ++i) html += start;
  // The line feed after the last x is trimmed with the end of the item, so 3000 lines remain and
  // not 3001.
  for (int i = 0; i < 3000; ++i) html += "x<br>";
  Page page = sectionPage(html);
  const std::string marker = "-9223372036854775808. ";
  std::string indent;
  std::string expected;
  for (int i = 0; i < 120; ++i) {
    expected += marker;
    // Each marker is 22 characters, so the full indentation comes to 120 * 22 = 2640 spaces.
    indent += std::string(marker.size(), ' ');
  }
  expected += "x";
  for (int i = 1; i < 3000; ++i) expected += "\n" + indent + "x";
  read::RenderState state;
  auto markdown = read::renderSection(page.find("section"), state);
  ASSERT_TRUE(markdown.ok());
  EXPECT_EQ(markdown->size(), expected.size());
  EXPECT_TRUE(*markdown == expected);  // not EXPECT_EQ: 8 MB in a failure message
  // The work is the bytes written and the nodes visited, not once per level.
  const std::uint64_t used = read::unitsPerRead - state.budget.remaining();
  // The expected text is 2641 + 2999 * 2642 = 7,925,999 bytes. Copying the growing text again at
  // each of the 120 levels would go far beyond twice that.
  EXPECT_LT(used, 2 * expected.size());
}

}  // namespace
