// Inline text, escaping and code fences (inline.cpp).
#include "page.h"

namespace {

using namespace read_test;

// The ampersand passes through, so text that already reads &lt; stays as it is. Added backslashes
// are not escaped again: the two characters of a backslash and an asterisk become four.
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

// Only a space, tab, line feed or carriage return as the first or last character keeps a space
// there, but a text of white space alone gives one space even when it is a no-break space.
TEST(read_inline_text, CollapsesWhiteSpaceAndKeepsOneSpaceAtAsciiEnds) {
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

// Runs of up to two backticks still get the minimum of three; in the last case runs of 2, 1, 4 and
// 1 give five.
TEST(read_code_fence, IsLongerThanTheLongestBacktickRun) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "```"},     {"a`b", "```"},     {"a``b", "```"},
      {"```", "````"}, {"a`````b", "``````"}, {"`` ` ```` `", "`````"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read::codeFence(text), expected) << text;
}

}  // namespace
