// The output buffer: budget and indentation (writer.cpp).
#include "page.h"

namespace {

using namespace read_test;

TEST(read_markdown, BudgetCountsEveryByte) {
  Page page = sectionPage("<p>" + std::string(1000, 'x') + "</p>");
  // A budget one byte short of the 1000 bytes of text must fail the render, while the 1100 used
  // below leaves room to spare.
  read::RenderState tight(999);
  EXPECT_FALSE(read::renderSection(page.find("section"), tight).ok());
  read::RenderState enough(1100);
  auto markdown = read::renderSection(page.find("section"), enough);
  ASSERT_TRUE(markdown.ok());
  EXPECT_EQ(*markdown, std::string(1000, 'x'));
}


TEST(read_writer, IndentsTheLinesItBeginsAndTrimsTheirIndentation) {
  read::RenderState state;
  read::Writer out(state);
  out.put("a\n");
  out.pushIndent("> ");
  out.put("b\nc\n");
  EXPECT_EQ(out.text, "a\nb\n> c\n");  // the last line feed owes its indentation
  out.pushIndent("  ");
  out.put("d\n\n");
  EXPECT_EQ(out.text, "a\nb\n> c\n> d\n>   \n");
  // The "> " on the last line goes too, although '>' is not white space, because the writer added
  // it as indentation. Text that was put, such as "d", stops the trim.
  out.trimBack(8);
  EXPECT_EQ(out.text, "a\nb\n> c\n> d");
  out.popIndent();
  out.put("\n \n");
  out.trimBack(0);
  EXPECT_EQ(out.text, "a\nb\n> c\n> d");
  out.put("\ne");
  out.popIndent();
  out.put("\nf");
  EXPECT_EQ(out.text, "a\nb\n> c\n> d\n> e\nf");
}

TEST(read_writer, IndentationIsTakenFromTheBudget) {
  // Six bytes fall one short of the 3 + 4 needed. Seven fit exactly, and a budget spent to zero
  // must not count as exhausted.
  for (std::uint64_t remaining : {6u, 7u}) {
    read::RenderState state(remaining);
    read::Writer out(state);
    out.pushIndent("1234");
    out.put("a\nb");  // three bytes and four of indentation
    EXPECT_EQ(state.budget.exhausted(), remaining < 7) << remaining;
    if (!state.budget.exhausted()) {
      EXPECT_EQ(out.text, "a\n1234b");
    }
  }
}

}  // namespace
