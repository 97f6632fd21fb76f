// Pipe tables (table.cpp).
#include "page.h"

namespace {

using namespace read_test;

TEST(read_markdown, Tables) {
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
  EXPECT_EQ(read::tableMD(page.find("table")), "\n\nData\n\n| A |\n| --- |\n\n");
  EXPECT_EQ(read::renderMD(page.find("table")), "\n\nData\n\n| A |\n| --- |\n\n");
}

TEST(read_markdown, NestedTablesStopOnTheWorkBudget) {
  std::string html;
  for (int i = 0; i < 60; ++i) html += "<table><tr><td>cell " + std::to_string(i);
  for (int i = 0; i < 60; ++i) html += "</td></tr></table>";
  Page page = sectionPage(html);
  const Node* section = page.find("section");
  read::RenderState state(1 << 23);
  auto markdown = read::renderSection(section, state);
  ASSERT_FALSE(markdown.ok());
  EXPECT_EQ(markdown.error(), "paper section too large to render");
  EXPECT_TRUE(state.budget.exhausted());

  // A few levels render in full.
  read::RenderState small(1 << 20);
  Page three = sectionPage("<table><tr><td>a<table><tr><td>b<table><tr><td>c"
                           "</td></tr></table></td></tr></table></td></tr></table>");
  auto rendered = read::renderSection(three.find("section"), small);
  ASSERT_TRUE(rendered.ok());
  EXPECT_EQ(*rendered,
            "| a<br><br>\\| b<br><br>\\\\| c \\\\|<br>\\\\| --- \\\\| \\|<br>\\| --- \\|<br>\\| c \\| |\n"
            "| --- |\n"
            "| b<br><br>\\| c \\|<br>\\| --- \\| |\n"
            "| c |");
}

// A table nested in a cell has its rows collected by every enclosing table,
// but each cell is rendered once: cells full of elements that write nothing
// cost their nodes once per enclosing table walk, not once per path to them.
TEST(read_markdown, NestedTableCellsAreRenderedOnce) {
  constexpr int depth = 12;
  constexpr int filler = 2000;
  std::string empty;
  for (int i = 0; i < filler; ++i) empty += "<span></span>";
  std::string html;
  for (int i = 0; i < depth; ++i) html += "<table><tr><td>" + empty + "c";
  for (int i = 0; i < depth; ++i) html += "</td></tr></table>";
  Page page = sectionPage(html);
  read::RenderState state;
  auto markdown = read::renderSection(page.find("section"), state);
  ASSERT_TRUE(markdown.ok());
  // The outermost table lists the innermost row last.
  EXPECT_TRUE(markdown->ends_with("|\n| c |"));
  // Every table walks the nodes below it and each cell's nodes are rendered
  // once: under depth walks of every node, besides the bytes written.
  // Rendering each cell again for every enclosing table took 17 M here.
  const std::uint64_t used = read::unitsPerRead - state.budget.remaining();
  const std::uint64_t nodes = std::uint64_t{depth} * (filler + 5);
  EXPECT_LT(used, 2 * (markdown->size() + nodes * depth));
  EXPECT_EQ(state.cells.openTables(), 0u);
  EXPECT_TRUE(state.cells.empty());
}

TEST(read_markdown, WideHeaderOverManyEmptyRowsStopsBeforeWriting) {
  std::string table = "<table><tr>";
  for (int i = 0; i < 2000; ++i) table += "<td>x</td>";
  table += "</tr>";
  for (int i = 0; i < 2000; ++i) table += "<tr></tr>";
  Page page = sectionPage(table + "</table>");
  read::RenderState state(1 << 20);  // the padded table needs 12 MB
  auto markdown = read::renderSection(page.find("section"), state);
  ASSERT_FALSE(markdown.ok());
  EXPECT_GT(state.budget.remaining(), 1u << 19);  // refused before the rows were written

  Page small = sectionPage("<table><tr><td>a</td><td>b</td><td>c</td></tr><tr></tr></table>");
  read::RenderState enough(200);
  auto rendered = read::renderSection(small.find("section"), enough);
  ASSERT_TRUE(rendered.ok());
  EXPECT_EQ(*rendered, "| a | b | c |\n| --- | --- | --- |\n|  |  |  |");
}

}  // namespace
