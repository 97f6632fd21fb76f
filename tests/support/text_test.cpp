/*
 * Checks the ASCII text helpers, which work byte by byte and leave bytes from 0x80 up alone. Case
 * folding, prefix tests, byte classes and lookups in lists and tables each get matches and near
 * misses. The tests share no state and can run in any order.
 */
#include "support/text.h"

#include <gtest/gtest.h>

namespace {

TEST(support_text, ComparesIgnoringASCIICase) {
  EXPECT_TRUE(support::equalsIgnoreASCIICase("HtTpS", "https"));
  EXPECT_FALSE(support::equalsIgnoreASCIICase("http", "https"));
  // The last bytes, 0x89 and 0xA9, differ only by 0x20, as 'A' and 'a' do, so folding that bit
  // without checking for a letter would make them equal.
  EXPECT_FALSE(support::equalsIgnoreASCIICase("\xC3\x89", "\xC3\xA9"));
  EXPECT_TRUE(support::equalsIgnoreASCIICase("", ""));
  EXPECT_FALSE(support::equalsIgnoreASCIICase("@", "`"));  // the bytes beside A and a
  EXPECT_FALSE(support::equalsIgnoreASCIICase("[", "{"));
}

TEST(support_text, LowersOnlyASCIILetters) {
  EXPECT_EQ(support::asciiLower("UTF-8 \xC3\x89Z@[`{"), "utf-8 \xC3\x89z@[`{");
}

TEST(support_text, FindsWordsOfASpaceSeparatedList) {
  struct Case {
    const char* list;
    const char* word;
    bool listed;
  };
  // A word must equal one whole entry: "week" is only a prefix, and "daily weekly" spans two. An
  // empty word is not listed, even in an empty list.
  const Case cases[] = {
      {"daily weekly", "daily", true},  {"daily weekly", "weekly", true},
      {"daily weekly", "week", false},  {"daily weekly", "daily weekly", false},
      {"daily weekly", "Daily", false}, {"daily weekly", "", false},
      {"", "", false},                  {"text html", "html ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(support::inWordList(c.list, c.word), c.listed) << '"' << c.list << "\" \"" << c.word << '"';
  }
}

}  // namespace

namespace {

TEST(support_text, AsciiClassesHoldExactlyTheirBytes) {
  for (int b = 0; b < 256; ++b) {
    // Where char is signed, values from 128 up turn negative here, and the classes must still
    // refuse them.
    const char c = static_cast<char>(b);
    const bool digit = b >= '0' && b <= '9';
    const bool lowerHex = digit || (b >= 'a' && b <= 'f');
    const bool upper = b >= 'A' && b <= 'Z';
    const bool lower = b >= 'a' && b <= 'z';
    EXPECT_EQ(support::isDigit(c), digit) << b;
    EXPECT_EQ(support::isLowerHex(c), lowerHex) << b;
    EXPECT_EQ(support::isHexDigit(c), lowerHex || (b >= 'A' && b <= 'F')) << b;
    EXPECT_EQ(support::isAsciiAlpha(c), upper || lower) << b;
    EXPECT_EQ(support::isHtmlSpace(c), b == ' ' || b == '\t' || b == '\n' || b == '\f' || b == '\r') << b;
    EXPECT_EQ(support::asciiLower(c), upper ? static_cast<char>(b + 32) : c) << b;
  }
}

TEST(support_text, StartsWithIgnoringASCIICase) {
  EXPECT_TRUE(support::startsWithIgnoreASCIICase("<!DocType html>", "<!DOCTYPE"));
  EXPECT_TRUE(support::startsWithIgnoreASCIICase("abc", ""));
  // A text shorter than the prefix does not match, though all its bytes agree.
  EXPECT_FALSE(support::startsWithIgnoreASCIICase("<!DOC", "<!DOCTYPE"));
  EXPECT_FALSE(support::startsWithIgnoreASCIICase("\xC3\x89", "\xC3\xA9"));
}

TEST(support_text, FindsEntriesOfTables) {
  // Kept in byte order, with "a" before the longer "ab"; a new entry must keep that order.
  constexpr std::string_view sorted[] = {"a", "ab", "b", "c"};
  constexpr std::string_view unsorted[] = {"c", "a", "ab"};
  for (std::string_view s : {"a", "ab", "c"}) {
    EXPECT_TRUE(support::inSortedTable(sorted, s)) << s;
    EXPECT_TRUE(support::inTable(unsorted, s)) << s;
  }
  // Misses before the first entry, between "ab" and "b", and after the last.
  for (std::string_view s : {"", "A", "abc", "d"}) {
    EXPECT_FALSE(support::inSortedTable(sorted, s)) << s;
    EXPECT_FALSE(support::inTable(unsorted, s)) << s;
  }
}

}  // namespace
