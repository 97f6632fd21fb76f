// The published-paper and publication-session identifier checks.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "client/client.h"

namespace client {
namespace {

// Six digits, a group of at least three digits, and six lower-case hex digits before .html.
const std::string paper = "260101-001-0a1b2c.html";

TEST(client_identifiers, PaperNameAcceptsBareAndPrefixedNames) {
  // The last name shows that the middle group may be longer than three digits.
  for (std::string text : {paper, "/vesk/" + paper, std::string("123456-1234567-abcdef.html")}) {
    auto name = PaperName(text);
    ASSERT_TRUE(name) << text;
    // Only the name after the prefix is returned. Without a slash rfind gives npos, and npos + 1
    // wraps to 0, so the whole text is expected.
    EXPECT_EQ(*name, text.substr(text.rfind('/') + 1)) << text;
  }
}

TEST(client_identifiers, PaperNameRefusesEverythingElse) {
  // The prefix is accepted once, in lower case and with its leading slash. Whitespace around a
  // name, even a final newline, is refused and not trimmed.
  const std::vector<std::string> refused = {
      "",
      "vesk/" + paper,
      "/vesk//vesk/" + paper,
      "/vesk/vesk/" + paper,
      "260101-01-0a1b2c.html",      // middle group of two digits
      "26010-001-0a1b2c.html",      // five leading digits
      "260101-001-0A1B2C.html",     // upper-case hash
      "260101-001-0a1b2.html",      // five hex digits
      "260101-001-0a1b2c3.html",    // seven hex digits
      "260101-001-0a1b2g.html",
      "260101-001-0a1b2c.htm",
      "260101-001-0a1b2c.HTML",
      paper + "\n",
      " " + paper,
      "/VESK/" + paper,
      "260101-001-0a1b2c",
      "2601010-001-0a1b2c.html",
      "260101-0x1-0a1b2c.html",
      "260101-001-01-0a1b2c.html",  // an attachment name
  };
  for (const auto& text : refused) {
    auto name = PaperName(text);
    ASSERT_FALSE(name) << text;
    EXPECT_EQ(name.error(), "specify a published paper filename or /vesk/filename");
  }
}

// An ID has 1 to 128 characters from letters, digits, underscore and hyphen, and comes back
// unchanged.
TEST(client_identifiers, PublicationIDLengthAndCharacters) {
  for (std::string text : {std::string("s"), std::string(128, 'a'),
                           std::string("AZaz09_-")}) {
    auto id = PublicationID(text);
    ASSERT_TRUE(id) << text;
    EXPECT_EQ(*id, text);
  }
  // Slashes, dots and percent signs are refused, so an accepted ID holds no path separator and no
  // escape such as %2e.
  for (std::string text : {std::string(), std::string(129, 'a'), std::string("a.b"),
                           std::string("a/b"), std::string("a b"), std::string("a\n"),
                           std::string("é"), std::string("a%2e")}) {
    auto id = PublicationID(text);
    ASSERT_FALSE(id) << text;
    EXPECT_EQ(id.error(), "invalid publication session ID");
  }
}

}  // namespace
}  // namespace client
