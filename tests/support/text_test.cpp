#include "support/text.h"

#include <gtest/gtest.h>

namespace {

TEST(support_text, ComparesIgnoringASCIICase) {
  EXPECT_TRUE(support::equalsIgnoreASCIICase("HtTpS", "https"));
  EXPECT_FALSE(support::equalsIgnoreASCIICase("http", "https"));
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
  const Case cases[] = {
      {"daily weekly", "daily", true},  {"daily weekly", "weekly", true},
      {"daily weekly", "week", false},  {"daily weekly", "daily weekly", false},
      {"daily weekly", "Daily", false}, {"daily weekly", "", false},
      {"", "", false},                  {"text html", "html ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(support::listed(c.list, c.word), c.listed) << '"' << c.list << "\" \"" << c.word << '"';
  }
}

}  // namespace
