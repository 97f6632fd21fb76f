/*
 * Feeds source text to html::appendDecoded in three text states and compares the characters it
 * appends. The states differ in how they treat legacy references before letters, U+0000 and empty
 * end tags, so the tests go through them separately. needsDecoding and isHTMLWhiteSpace are
 * checked on their own, and the full set of named references is read from an html5lib file in the
 * data state.
 */
#include "html/references.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/testutil.h"
#include "support/json.h"

namespace {

using html::TextState;

std::string decoded(std::string_view source, TextState state) {
  std::string out;
  html::appendDecoded(out, source, state);
  return out;
}

struct Case {
  std::string_view source;
  std::string_view data;       // in the data state (and RCDATA, but for U+0000)
  std::string_view attribute;  // in an attribute value
};

TEST(html_references, DecodesAsTheTokenizerReads) {
  // A legacy name without its semicolon still decodes in text, by the longest name that fits: in
  // &notit; the name not is read and it; is left. In an attribute it stays as written before a
  // letter, a digit or an equals sign, so &copy2 stays but &copy- decodes. Code points that are
  // zero, surrogates or above 10FFFF, however many digits they have, give U+FFFD, and 80 to 9F are
  // read as Windows-1252 where that has a character.
  const Case cases[] = {
      {"plain text", "plain text", "plain text"},
      {"", "", ""},
      // Named references with ";", and the legacy ones without it.
      {"&amp;&lt;&gt;&quot;&nbsp;", "&<>\"\xC2\xA0", "&<>\"\xC2\xA0"},
      {"&CounterClockwiseContourIntegral;", "\xE2\x88\xB3", "\xE2\x88\xB3"},
      {"&NotEqualTilde;", "\xE2\x89\x82\xCC\xB8", "\xE2\x89\x82\xCC\xB8"},
      {"&amp", "&", "&"},
      {"x &noti", "x \xC2\xACi", "x &noti"},
      {"&notin;", "\xE2\x88\x89", "\xE2\x88\x89"},
      {"&notit;", "\xC2\xACit;", "&notit;"},
      {"&copy2", "\xC2\xA9" "2", "&copy2"},
      {"&copy=", "\xC2\xA9=", "&copy="},
      {"&copy-", "\xC2\xA9-", "\xC2\xA9-"},
      {"?a=1&lang=en", "?a=1&lang=en", "?a=1&lang=en"},
      // No reference: the characters stay.
      {"&", "&", "&"},
      {"& x", "& x", "& x"},
      {"&zz;", "&zz;", "&zz;"},
      {"&amp x;", "& x;", "& x;"},
      {"&Amp;", "&Amp;", "&Amp;"},
      {"&#;", "&#;", "&#;"},
      {"&#x;", "&#x;", "&#x;"},
      {"&#X", "&#X", "&#X"},
      {"&&amp;", "&&", "&&"},
      // Names too long for the table, and a long run of letters.
      {"&CounterClockwiseContourIntegralX;", "&CounterClockwiseContourIntegralX;",
       "&CounterClockwiseContourIntegralX;"},
      {"&notaveryveryveryveryverylongnamethatgoesonandon;",
       "\xC2\xAC" "averyveryveryveryverylongnamethatgoesonandon;",
       "&notaveryveryveryveryverylongnamethatgoesonandon;"},
      // Numeric references.
      {"&#65;&#x42;&#X43", "ABC", "ABC"},
      {"&#32;&#9;&#10;", " \t\n", " \t\n"},
      {"&#0;", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"&#xD800;", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"&#x110000;", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"&#99999999999999999999;", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"&#x80;&#x81;&#x9F;", "\xE2\x82\xAC\xC2\x81\xC5\xB8", "\xE2\x82\xAC\xC2\x81\xC5\xB8"},
      {"&#13;", "\r", "\r"},
      {"&#x1F600;", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"&#x10FFFF;", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      // Input preprocessing comes first.
      {"a\r\nb\rc\r\r\nd", "a\nb\nc\n\nd", "a\nb\nc\n\nd"},
      {"\r&amp;\n", "\n&\n", "\n&\n"},
      {"&amp\r\n", "&\n", "&\n"},
      {"&am\rp;", "&am\np;", "&am\np;"},
      // Bytes that are no UTF-8 are copied.
      {"\xFF&amp;\xC3", "\xFF&\xC3", "\xFF&\xC3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decoded(c.source, TextState::Data), c.data) << c.source;
    // No case holds U+0000 or an empty end tag, where RCDATA is expected to differ from the data
    // state, so both can share a column.
    EXPECT_EQ(decoded(c.source, TextState::RCData), c.data) << c.source;
    EXPECT_EQ(decoded(c.source, TextState::AttributeValue), c.attribute) << c.source;
  }
}

TEST(html_references, NullIsKeptOnlyInTheDataState) {
  using namespace std::string_view_literals;
  EXPECT_EQ(decoded("a\0b"sv, TextState::Data), "a\0b"sv);
  // The literal is split because b is a hex digit and would be read as part of the escape.
  EXPECT_EQ(decoded("a\0b"sv, TextState::RCData), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(decoded("a\0b"sv, TextState::AttributeValue), "a\xEF\xBF\xBD" "b");
}

TEST(html_references, EmptyEndTagsMakeNothingOnlyInTheDataState) {
  const struct {
    std::string_view source;
    std::string_view data;
  } cases[] = {
      {"a</>b", "ab"},       {"</></>", ""},     {"<</>", "<"},       {"a</b", "a</b"},
      {"a </ > b", "a </ > b"}, {"</&amp;>", "</&>"}, {"</\r\n>", "</\n>"}, {"x<", "x<"},
  };
  for (const auto& c : cases) {
    // The three characters must stand in a row in the source: a space, a reference or a line break
    // after the slash makes it ordinary text.
    EXPECT_EQ(decoded(c.source, TextState::Data), c.data) << c.source;
    // Other characters may change in decoding, so RCDATA is only asked to hold an empty end tag
    // exactly when the source does.
    EXPECT_EQ(decoded(c.source, TextState::RCData).find("</>") == std::string::npos,
              c.source.find("</>") == std::string_view::npos)
        << c.source;
  }
  EXPECT_EQ(decoded("a</>b", TextState::AttributeValue), "a</>b");
}

TEST(html_references, AppendsToWhatIsThere) {
  std::string out = "x";
  html::appendDecoded(out, "&lt;", TextState::Data);
  EXPECT_EQ(out, "x<");
}

TEST(html_references, TellsWhatNeedsDecodingAndWhiteSpace) {
  using namespace std::string_view_literals;
  for (TextState state : {TextState::Data, TextState::RCData, TextState::AttributeValue}) {
    EXPECT_FALSE(html::needsDecoding("plain text\n", state));
    EXPECT_TRUE(html::needsDecoding("a&b", state));
    EXPECT_TRUE(html::needsDecoding("a\rb", state));
    EXPECT_FALSE(html::needsDecoding("a\0b"sv, state));
    EXPECT_FALSE(html::needsDecoding("a < b </ c <", state));
  }
  // An empty end tag makes no characters in the data state only.
  EXPECT_TRUE(html::needsDecoding("<</>", TextState::Data));
  EXPECT_FALSE(html::needsDecoding("<</>", TextState::RCData));
  EXPECT_FALSE(html::needsDecoding("</>", TextState::AttributeValue));
  EXPECT_TRUE(html::isHTMLWhiteSpace(""));
  EXPECT_TRUE(html::isHTMLWhiteSpace(" \t\n\f\r"));
  // U+0000 counts as white space here, but vertical tab and no-break space do not.
  EXPECT_TRUE(html::isHTMLWhiteSpace(" \0"sv));
  EXPECT_FALSE(html::isHTMLWhiteSpace(" \v"));
  EXPECT_FALSE(html::isHTMLWhiteSpace("\xC2\xA0"));
}

TEST(html_references, LinearInTheSource) {
  // Runs of letters after many ampersands are read once each.
  std::string source;
  for (int i = 0; i < 200000; ++i) source += "&notanentityatallreally";
  std::string out;
  // The not that starts each name is followed by a letter, so in an attribute all 4.6 MB come out
  // unchanged. No time is measured: quadratic work would show as a run that hardly ends.
  html::appendDecoded(out, source, TextState::AttributeValue);
  EXPECT_EQ(out, source);
}

// Every named reference of the standard, with and without ";", read exactly
// as html5lib's table of them says: no failure is allowed here.
TEST(html_references, DecodesEveryNamedReferenceOfTheStandard) {
  const std::string bytes = testutil::fileBytes(testutil::sharedData("html5lib-tests/tokenizer") / "namedEntities.test");
  auto file = support::json::readObject(bytes, support::json::Numbers::Literal);
  ASSERT_TRUE(file.ok()) << file.error();
  const support::List* tests = file->at("tests").as<support::List>();
  ASSERT_NE(tests, nullptr);
  // Guards against a file with few or no entries, which would get through the loop with little
  // tested.
  size_t checked = 0;
  for (const support::Value& value : *tests) {
    const support::Map& test = *value.as<support::Map>();
    std::string expected;
    // An output is a list of tokens whose second item is text, such as Character and its
    // characters; these are joined, since only the text matters here.
    for (const support::Value& token : *test.at("output").as<support::List>()) {
      expected += *token.as<support::List>()->at(1).as<std::string>();
    }
    const std::string& input = *test.at("input").as<std::string>();
    EXPECT_EQ(decoded(input, TextState::Data), expected) << *test.at("description").as<std::string>();
    ++checked;
  }
  // 2,231 entries, each read with ";" and without.
  EXPECT_GE(checked, 4000u);
}

}  // namespace
