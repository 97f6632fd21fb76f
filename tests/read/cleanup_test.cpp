// The blank-line and trailing-space clean-up (cleanup.cpp).
#include "page.h"

namespace {

using namespace read_test;

TEST(read_clean_up, CollapsesBlankLinesAndTrailingSpaceOutsideCode) {
  // Only a line of nothing but three or more backticks, once trimmed, opens a fence, and an equal
  // run closes it: three backticks inside a block of four stay content, while two backticks, or
  // three followed by x, leave the blank lines after them to collapse.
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
    std::string text = input;
    read::cleanUp(text);
    EXPECT_EQ(text, expected) << input;
  }
}

}  // namespace
