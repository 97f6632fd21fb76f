/*
 * Checks writing, reading and decoding of JSON against exact expected text. Writer tests build
 * values by hand and compare the compact or indented form, or collect the pieces that writeOutput
 * passes to a callback. Reader tests parse one object into a Map, with numbers either kept as
 * literals or converted to double. Decode tests wrap the Decoded form in a Value and send it
 * through the same writers, so both parsed forms can be compared by what they print. Several tests
 * use very deep or very large input to pin down limits on nesting, output size and time.
 */
#include "support/json.h"

#include <gtest/gtest.h>

#include "common/testutil.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

using support::List;
using support::Map;
using support::Number;
using support::Record;
using support::StringList;
using support::Value;
namespace json = support::json;

namespace {

// Builds a chain of lists from the innermost outwards, so the depth is not limited by the stack.
// The innermost list is empty: nested(1) is [] and nested(3) is [[[]]].
Value nested(int depth) {
  Value v = List{};
  for (int i = 1; i < depth; ++i) {
    List outer;  // not List{...}: an initializer list would copy
    outer.push_back(std::move(v));
    // Moving at both steps keeps the cost per level constant; copying the whole inner chain each
    // time would make it quadratic in the depth.
    v = std::move(outer);
  }
  return v;
}

std::string encoded(const Value& v) { return json::encodeIndented(v); }

// What writeOutput hands over, joined into one text, or its failure.
support::Result<std::string> printed(const Value& v) {
  // The callback returns true after each piece to ask for more. The written flag is required by
  // the call but not looked at here, since this callback never refuses.
  std::string text;
  bool written = false;
  support::Status status = json::writeOutput(
      v, [&text](std::string_view piece) { return text.append(piece), true; }, written);
  if (!status) return std::move(status).takeError();
  return text;
}

}  // namespace

TEST(support_json_write, IndentsSortsAndTerminates) {
  // Keys are given out of order on purpose. The writer sorts them by byte value, so "Alpha" comes
  // before "alpha" and the key that starts with 0xC3 comes last.
  Map inner{{"b", Value(true)}, {"a", Value(nullptr)}};
  Map top{{"zeta", Value(List{Value(1), Value("x"), Value(Map{})})},
          {"Alpha", Value(std::move(inner))},
          {"empty", Value(List{})},
          {"\xC3\xA9", Value(std::int64_t{-3})},
          {"alpha", Value(Number{"1.50"})}};
  EXPECT_EQ(encoded(Value(std::move(top))),
            "{\n"
            "  \"Alpha\": {\n"
            "    \"a\": null,\n"
            "    \"b\": true\n"
            "  },\n"
            "  \"alpha\": 1.50,\n"
            "  \"empty\": [],\n"
            "  \"zeta\": [\n"
            "    1,\n"
            "    \"x\",\n"
            "    {}\n"
            "  ],\n"
            "  \"\xC3\xA9\": -3\n"
            "}\n");
}

TEST(support_json_write, RecordsKeepDeclaredOrderAndStringListsAreLists) {
  // Sorting would put "anchors" first, and would turn the string list into a, b. Neither may
  // happen, as a Record keeps its declared order and a list keeps its elements in place.
  Record record{{"source", Value("s")}, {"kind", Value("link")}, {"anchors", Value(StringList{"b", "a"})},
                {"none", Value(StringList{})}};
  EXPECT_EQ(encoded(Value(Map{{"r", Value(std::move(record))}})),
            "{\n"
            "  \"r\": {\n"
            "    \"source\": \"s\",\n"
            "    \"kind\": \"link\",\n"
            "    \"anchors\": [\n"
            "      \"b\",\n"
            "      \"a\"\n"
            "    ],\n"
            "    \"none\": []\n"
            "  }\n"
            "}\n");
  // Empty containers stay on one line in the indented form, and the final line feed is written
  // even for them.
  EXPECT_EQ(encoded(Value(Map{})), "{}\n");
  EXPECT_EQ(encoded(Value(Record{})), "{}\n");
}

TEST(support_json_write, CompactFormHasNoWhiteSpace) {
  // The space inside "x y" belongs to the string and must survive; only the layout between tokens
  // is left out.
  Map m{{"b", Value(List{Value(1), Value(2)})}, {"a", Value("x y")}, {"c", Value(Map{})}};
  EXPECT_EQ(json::encodeCompact(Value(std::move(m))), R"({"a":"x y","b":[1,2],"c":{}})");
}

TEST(support_json_write, EscapesStrings) {
  // The slash, the markup characters and 0x7F are written as they are. Of the three neighbouring
  // code points U+2028, U+2029 and U+202A, the first two are escaped and the third is not, which
  // catches a range drawn too wide.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"<a href='x'>&amp;</a>", "\"<a href='x'>&amp;</a>\""},
      {"\xE2\x80\xA8|\xE2\x80\xA9|\xE2\x80\xAA", "\"\\u2028|\\u2029|\xE2\x80\xAA\""},
      {"\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      // Each byte that does not belong to a well-formed sequence becomes U+FFFD.
      {"a\xFFz", "\"a\xEF\xBF\xBDz\""},
      {"\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xC0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::encodeCompact(Value(c.in)), c.out) << c.in;
    // Keys are escaped the same way.
    EXPECT_EQ(json::encodeCompact(Value(Map{{c.in, Value(1)}})), "{" + c.out + ":1}") << c.in;
  }
}

// The string rule one byte at a time, as a model for the writer, which
// copies whole runs and scans them 16 bytes at a time.
std::string modelString(const std::string& s) {
  static constexpr char hex[] = "0123456789abcdef";
  // char may be signed, and then a byte such as 0xE2 would be negative and fail every comparison
  // below. The conversion makes the ranges work on 0 to 255.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // True when a byte exists at i and lies in the given range. The length is tested first, so a
  // sequence cut off by the end of the string is simply not well formed.
  auto cont = [&](std::size_t i, unsigned char low, unsigned char high) {
    return i < s.size() && byte(i) >= low && byte(i) <= high;
  };
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = byte(i);
    // n is the length of the well-formed sequence that starts at i, or 0 if there is none. Bytes
    // that no branch accepts, such as a stray 0x80, 0xC0 or 0xFF, leave it at 0.
    std::size_t n = 0;
    if (c < 0x80) {
      n = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      // Lead bytes 0xC0 and 0xC1 are left out of this range because they could only encode ASCII
      // in two bytes, which UTF-8 forbids.
      n = cont(i + 1, 0x80, 0xBF) ? 2 : 0;
    } else if (c >= 0xE0 && c <= 0xEF) {
      // The second byte has a narrower range after two of the leads. After 0xE0 it starts at 0xA0,
      // which excludes overlong forms, and after 0xED it ends at 0x9F, which excludes the
      // surrogates U+D800 to U+DFFF.
      bool ok = cont(i + 1, c == 0xE0 ? 0xA0 : 0x80, c == 0xED ? 0x9F : 0xBF) &&
                cont(i + 2, 0x80, 0xBF);
      n = ok ? 3 : 0;
    } else if (c >= 0xF0 && c <= 0xF4) {
      // After 0xF0 the second byte starts at 0x90 to exclude overlong forms. After 0xF4 it ends at
      // 0x8F, so that nothing above U+10FFFF passes.
      bool ok = cont(i + 1, c == 0xF0 ? 0x90 : 0x80, c == 0xF4 ? 0x8F : 0xBF) &&
                cont(i + 2, 0x80, 0xBF) && cont(i + 3, 0x80, 0xBF);
      n = ok ? 4 : 0;
    }
    // Only one byte is skipped after a failure, so what follows is judged afresh. For E2 82 at the
    // end of the string, the lead fails and then 82 fails as a lead, giving two replacement
    // characters.
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else if (n == 3 && s.compare(i, 3, "\xE2\x80\xA8") == 0) {
      out += "\\u2028";
      i += 3;
    } else if (n == 3 && s.compare(i, 3, "\xE2\x80\xA9") == 0) {
      out += "\\u2029";
      i += 3;
    } else if (n > 1) {
      // Any other multi-byte sequence is copied unchanged.
      out += s.substr(i, n);
      i += n;
    } else {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
    }
  }
  return out + "\"";
}

TEST(support_json_write, EscapesRandomStringsLikeTheBytewiseRule) {
  // The fragments can join into sequences that are not in the list: "\xE2\x80" or "\xC3" followed
  // by "\x80" is well formed, but not when followed by "a". The run of 40 x's is longer than two
  // 16-byte steps, so special bytes land at varying offsets within a step.
  const std::string pieces[] = {"a", "plain text ", std::string(40, 'x'), "\"", "\\", "\n", "\t",
                                std::string(1, '\0'), "\x1f", "\x7f", "\xC3\xA9", "\xE6\x99\x82",
                                "\xF0\x9F\x98\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80",
                                "\xC3", "\x80", "\xFF", "\xED\xA0\x80", "\xF4\x90", "\xC2\xA0"};
  // The seed is fixed, and the output of mt19937 is set by the C++ standard, so every run tests
  // the same strings. Taking remainders instead of using a distribution keeps that true across
  // library implementations.
  std::mt19937 random(20261215);
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) s += pieces[random() % std::size(pieces)];
    const std::string expected = modelString(s);
    ASSERT_EQ(json::encodeCompact(Value(s)), expected) << round;
    // The same string is also tried inside a list, where indentation surrounds it in the output.
    ASSERT_EQ(json::encodeIndented(Value(List{Value(s)})), "[\n  " + expected + "\n]\n") << round;
  }
}

TEST(support_json_write, WritesNumbers) {
  // Values from 1e-6 up to but not including 1e21 are written without an exponent, and those
  // outside with one, so the table has rows on both sides of each switch. The digits are the
  // shortest that read back as the same double, and negative zero keeps its sign.
  struct Case {
    double in;
    const char* out;
  } doubles[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {123.456, "123.456"},
      {100.0, "100"},
      {1e20, "100000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},
      {1e-6, "0.000001"},
      {1.5e-6, "0.0000015"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {-1.5e-7, "-1.5e-7"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.30000000000000004, "0.30000000000000004"},
  };
  for (const auto& c : doubles) EXPECT_EQ(json::encodeCompact(Value(c.in)), c.out) << c.out;

  // Both limits have more digits than a double can hold, so they come out right only if integers
  // are not converted to double on the way.
  EXPECT_EQ(json::encodeCompact(Value(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(json::encodeCompact(Value(std::numeric_limits<std::int64_t>::max())), "9223372036854775807");
  // A Number is literal text and is copied as it stands, without normalising the exponent or
  // cutting the digits.
  for (const char* literal : {"1.50", "1e3", "-0", "12345678901234567890123", "1E+2"}) {
    EXPECT_EQ(json::encodeCompact(Value(Number{literal})), literal);
  }
}

TEST(support_json_write, NonFiniteNumbersFailOutput) {
  // JSON has no notation for NaN or infinity. The value sits two levels down, so the failure has
  // to travel out through the enclosing containers.
  for (double d : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    auto result = printed(Value(Map{{"x", Value(List{Value(d)})}}));
    EXPECT_FALSE(result.ok());
  }
  auto ok = printed(Value(Map{{"x", Value(1.5)}}));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, "{\n  \"x\": 1.5\n}\n");
}

TEST(support_json_read, KeepsNumberLiterals) {
  auto m = json::readObject(R"({"a": 1.50, "b": [1e3, -0, 12345678901234567890123], "c": 1E-400})",
                            json::Numbers::Literal);
  ASSERT_TRUE(m.ok()) << m.error();
  // Literal mode stores the characters of the number, so 1.50 keeps its trailing zero, and 1E-400,
  // which a double would turn into zero, is not lost.
  EXPECT_EQ(m->at("a"), Value(Number{"1.50"}));
  EXPECT_EQ(m->at("b"), Value(List{Value(Number{"1e3"}), Value(Number{"-0"}),
                                   Value(Number{"12345678901234567890123"})}));
  EXPECT_EQ(m->at("c"), Value(Number{"1E-400"}));
}

TEST(support_json_read, KeepsNumbersOfAnyMagnitude) {
  const std::string digits400 = "1" + std::string(399, '7');
  // This is 10 to the power 5000 times 10 to the power -5000, so it equals 1 although its digits
  // alone exceed the range of a double.
  const std::string zeros5000 = "1" + std::string(5000, '0') + "e-5000";
  auto m = json::readObject(R"({"huge": 1e400, "tiny": -1e-400, "big": )" + digits400 +
                                R"(, "neg": -)" + digits400 + R"(.5E+99999, "long": )" + zeros5000 + "}",
                            json::Numbers::Literal);
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->at("huge"), Value(Number{"1e400"}));
  EXPECT_EQ(m->at("tiny"), Value(Number{"-1e-400"}));
  EXPECT_EQ(m->at("big"), Value(Number{digits400}));
  EXPECT_EQ(m->at("neg"), Value(Number{"-" + digits400 + ".5E+99999"}));
  EXPECT_EQ(m->at("long"), Value(Number{zeros5000}));
  // Printing the parsed map must give back the same literals; just the order of the keys and the
  // layout change.
  EXPECT_EQ(json::encodeIndented(Value(std::move(*m))),
            "{\n  \"big\": " + digits400 + ",\n  \"huge\": 1e400,\n  \"long\": " + zeros5000 +
                ",\n  \"neg\": -" + digits400 + ".5E+99999,\n  \"tiny\": -1e-400\n}\n");
}

TEST(support_json_read, ConvertsEveryInRangeNumberToFloat) {
  const std::string one = "1" + std::string(5000, '0') + "e-5000";
  const std::string third = "0." + std::string(3000, '3') + "e0";
  // The range test applies to the value as a whole, not to its digits or exponent alone. Zero
  // stays zero under any exponent, and 2.4e-324 lies below half of the smallest double, about
  // 4.94e-324, so it rounds to zero.
  const struct {
    std::string text;
    double value;
  } cases[] = {
      {"0e400", 0.0}, {"-0e400", -0.0}, {"0.0e-999999999999999999999", 0.0}, {one, 1.0},
      {"-" + one, -1.0}, {third, 1.0 / 3}, {"4.9406564584124654e-324", 4.9406564584124654e-324},
      {"2.4e-324", 0.0}, {"1e-99999999999999999999", 0.0}, {"123456789012345678901234567890", 1.2345678901234568e29},
      {"17976931348623157" + std::string(292, '0'), 1.7976931348623157e308},
  };
  for (const auto& c : cases) {
    auto m = json::readObject("{\"x\": " + c.text + "}", json::Numbers::Float);
    ASSERT_TRUE(m.ok()) << c.text << ": " << m.error();
    const double* d = m->at("x").as<double>();
    ASSERT_NE(d, nullptr) << c.text;
    EXPECT_EQ(*d, c.value) << c.text;
    // -0.0 and 0.0 compare equal, so the sign has to be checked separately.
    EXPECT_EQ(std::signbit(*d), std::signbit(c.value)) << c.text;
  }
  // These are all too large for a double. The one with leading zeros has its first digit at place
  // 501 after the point, so with e1000 its value is 1e499.
  for (const std::string& text : std::vector<std::string>{"1e400", "-1e400", "1E+400", "1" + std::string(400, '0'),
                           "0." + std::string(500, '0') + "1e1000", "1e99999999999999999999"}) {
    EXPECT_FALSE(json::readObject("{\"x\": " + text + "}", json::Numbers::Float).ok()) << text;
    // The literal form keeps whatever the grammar allows.
    EXPECT_TRUE(json::readObject("{\"x\": " + text + "}", json::Numbers::Literal).ok()) << text;
  }
}

TEST(support_json_read, LoneSurrogateEscapesBecomeReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    const char* escaped;
    std::string decoded;
  } cases[] = {
      {R"(\ud800)", fffd},
      {R"(\udc00)", fffd},
      {R"(\uDBFF\uDFFF)", "\xF4\x8F\xBF\xBF"},
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
      {R"(a\ud800b)", "a" + fffd + "b"},
      {R"(\ud800\u0041)", fffd + "A"},
      {R"(\udc00\ud800)", fffd + fffd},
      {R"(\ud800\ud800\udc00)", fffd + "\xF0\x90\x80\x80"},
      {R"(\ud800\n)", fffd + "\n"},
      {R"(\ud800\\udc00)", fffd + "\\udc00"},
      {R"(x\udbff)", "x" + fffd},
  };
  for (const auto& c : cases) {
    // The same escape is used for a key and for a value, since both have to decode alike.
    const std::string text = std::string(R"({")") + c.escaped + R"(": [")" + c.escaped + R"("]})";
    for (auto numbers : {json::Numbers::Literal, json::Numbers::Float}) {
      auto m = json::readObject(text, numbers);
      ASSERT_TRUE(m.ok()) << text << ": " << m.error();
      EXPECT_EQ(*m, (Map{{c.decoded, Value(List{Value(c.decoded)})}})) << text;
    }
  }
  for (const char* text : {R"({"a": "\ud800\u12"})", R"({"a": "\ud800\uZZZZ"})", R"({"a": "\ud800\"})",
                           R"({"a": "\ud800\x"})", R"({"a": "\ud80"})"}) {
    EXPECT_FALSE(json::readObject(text, json::Numbers::Literal).ok()) << text;
  }
}

TEST(support_json_read, ConvertsNumbersToFloat) {
  auto m = json::readObject(R"({"a": 1.50, "b": 1e3, "c": -7, "d": 0.1, "e": 1e-400, "f": 1.7976931348623157e308})",
                            json::Numbers::Float);
  ASSERT_TRUE(m.ok()) << m.error();
  // The expected values are doubles, so a number that stayed a literal or became an integer would
  // not match.
  EXPECT_EQ(m->at("a"), Value(1.5));
  EXPECT_EQ(m->at("b"), Value(1000.0));
  EXPECT_EQ(m->at("c"), Value(-7.0));
  EXPECT_EQ(m->at("d"), Value(0.1));
  EXPECT_EQ(m->at("e"), Value(0.0));
  EXPECT_EQ(m->at("f"), Value(1.7976931348623157e308));
  // The largest double is about 1.797e308. Anything that rounds beyond it is refused, whatever its
  // sign and even inside a list, while the tiny 1e-400 above quietly becomes 0.
  for (const char* text : {R"({"x": 1e309})", R"({"x": -1.8e308})", R"({"x": [10e308]})",
                           R"({"x": 2e308})"}) {
    EXPECT_FALSE(json::readObject(text, json::Numbers::Float).ok()) << text;
  }
}

TEST(support_json_read, BuildsValues) {
  auto m = json::readObject(
      R"({"s": "a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00", "t": true, "f": false, "n": null,)"
      R"( "o": {"k": [[], {}]}, "lone": "\udc00", "nul": "a\u0000b"})",
      json::Numbers::Literal);
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->at("s"), Value("a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80"));
  EXPECT_EQ(m->at("t"), Value(true));
  EXPECT_EQ(m->at("f"), Value(false));
  EXPECT_EQ(m->at("n"), Value(nullptr));
  EXPECT_EQ(m->at("o"), Value(Map{{"k", Value(List{Value(List{}), Value(Map{})})}}));
  EXPECT_EQ(m->at("lone"), Value("\xEF\xBF\xBD"));
  // The length is passed explicitly because a plain literal would end at the NUL and lose the "b".
  EXPECT_EQ(m->at("nul"), Value(std::string("a\0b", 3)));
}

TEST(support_json_read, DuplicateKeysLastWins) {
  // The rule is tested at two levels, and the later value may have another type. Here "a" changes
  // from a number to a string and the inner "x" from a number to a list.
  auto m = json::readObject(R"({"a": 1, "b": {"x": 1, "x": [2]}, "a": "last"})", json::Numbers::Literal);
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->size(), 2u);
  EXPECT_EQ(m->at("a"), Value("last"));
  EXPECT_EQ(m->at("b"), Value(Map{{"x", Value(List{Value(Number{"2"})})}}));
}

TEST(support_json_read, AllowsOnlyWhiteSpaceAfterTheObject) {
  EXPECT_TRUE(json::readObject("{} \t\r\n", json::Numbers::Literal).ok());
  EXPECT_TRUE(json::readObject(" \n{\"a\" : [ 1 , 2 ] }", json::Numbers::Literal).ok());
  // Form feed, NUL and the no-break space are not white space in JSON, so they count as trailing
  // content just like a second object.
  for (std::string text : std::initializer_list<std::string>{"{}{}", "{} x", "{},", "{} []", "{}\f", std::string("{}\0", 3), "{} \xC2\xA0"}) {
    EXPECT_FALSE(json::readObject(text, json::Numbers::Literal).ok()) << text;
  }
}

TEST(support_json_read, RefusesEverythingButOneObject) {
  for (std::string text : std::initializer_list<std::string>{
           "", " ", "null", "[]", "\"s\"", "1", "true", "[{}]",     // not an object
           "\xEF\xBB\xBF{}",                                        // byte-order mark
           "{", "{\"a\"}", "{\"a\":}", "{\"a\":1,}", "{'a':1}",   // syntax
           "{\"a\":01}", "{\"a\":1.}", "{\"a\":-}", "{\"a\":.5}", "{\"a\":NaN}", "{\"a\":Infinity}",
           "{\"a\":tru}", "{/* c */}", "{\"a\":\"\x01\"}", "{\"a\":\"\\x\"}",
           "{\"a\":\"\xFF\"}", "{\"a\":\"\xC0\x80\"}", "{\"a\":\"\xED\xA0\x80\"}",  // invalid UTF-8
           "{\"a\":\"\xF4\x90\x80\x80\"}", "{\"\xE2\x82\":1}",
       }) {
    EXPECT_FALSE(json::readObject(text, json::Numbers::Literal).ok()) << text;
  }
}

// Conformance cases in the manner of the public JSON test suites, wrapped as
// the value of a member where the case is not an object itself: documents
// every reader must accept, and ones it must refuse.
TEST(support_json_read, ConformanceCases) {
  // Both number modes must take all of these, so every number here also fits a double. The last
  // document names one key twice, once as an escape, which is allowed.
  const std::vector<std::string> accepted = {
      R"({})", R"({"":0})", R"({"a":[]})", R"({"a":[[]   ]})", R"({"a":[1,2,3]})",
      R"({"a":{"b":{"c":{}}}})", R"({"a":-0})", R"({"a":-0.0e-0})", R"({"a":0E+1})", R"({"a":1e-1})",
      R"({"a":123.456e78})", R"({"a":-123})", R"({"a":[-1,0.5,1E2,1e+2,1e-2]})", R"({"a":[true,false,null]})",
      R"({"a":"\/\\\"\b\f\n\r\t"})", R"({"a":"\u0000\u001F\u007f\uFFFF\uFEFF"})", R"({"a":"\uD834\uDD1E"})",
      "{\"a\":\"\xE2\x82\xAC\xF0\x9D\x84\x9E\xC3\xA9\xEF\xBF\xBF\xF4\x8F\xBF\xBF\"}",
      "{\"\xE2\x82\xAC\":1}", "\t\r\n {\t\"a\"\n:\r1 } \n", R"({"a":"<>&'"})", "{\"a\":\"\x7F\"}",
      R"({"a":{"a":{"a":[{"a":[]}]}},"b":[[[{}]]]})", R"({"\u0061":1,"a":2})",
  };
  for (const auto& text : accepted) {
    EXPECT_TRUE(json::readObject(text, json::Numbers::Literal).ok()) << text;
    EXPECT_TRUE(json::readObject(text, json::Numbers::Float).ok()) << text;
  }
  // Both modes must refuse all of these, which shows that the choice of number form does not
  // loosen the grammar.
  const std::vector<std::string> refused = {
      // structure
      "{", "}", "{]", "{\"a\":[}", "{\"a\":[1}", "{\"a\":{]}", "{\"a\":1}}", "{\"a\":1]", "{,}",
      "{\"a\":1,,\"b\":2}", "{\"a\"::1}", "{\"a\" 1}", "{1:1}", "{null:1}", "{\"a\":[1,]}",
      "{\"a\":[,1]}", "{\"a\":[1,,2]}", "{\"a\":[1 2]}", "{\"a\":1 \"b\":2}", "{\"a\":1,\"b\"}",
      "{a:1}", "{\"a\":1}x", "{\"a\":1}]", "{}}", "{} {}", "[]{}",
      // numbers
      "{\"a\":+1}", "{\"a\":1e}", "{\"a\":1e+}", "{\"a\":1E-}", "{\"a\":-01}", "{\"a\":00}",
      "{\"a\":0x1}", "{\"a\":1.e1}", "{\"a\":.1}", "{\"a\":1..2}", "{\"a\":1.2.3}", "{\"a\":--1}",
      "{\"a\":- 1}", "{\"a\":1e1.5}", "{\"a\":-Infinity}", "{\"a\":1f}", "{\"a\":\xEF\xBC\x91}",
      "{\"a\":2.}", "{\"a\":-.5}",
      // literals
      "{\"a\":True}", "{\"a\":nul}", "{\"a\":nulll}", "{\"a\":falsey}", "{\"a\":undefined}",
      "{\"a\":t}",
      // strings
      "{\"a\":\"abc}", "{\"a\":\"\\\"}", "{\"a\":'x'}", "{\"a\":\"\t\"}", "{\"a\":\"\n\"}",
      std::string("{\"a\":\"\0\"}", 7), "{\"a\":\"\\u00G0\"}", "{\"a\":\"\\u00\"}", "{\"a\":\"\\U0041\"}",
      "{\"a\":\"\\a\"}", "{\"a\":\"\\0\"}", "{\"a\":\"\\\xC3\xA9\"}", "{\"a\":\"\\", "{\"a\":\"\\u",
      // UTF-8 (every byte must belong to a well-formed sequence)
      "{\"a\":\"\x80\"}", "{\"a\":\"\xC3\"}", "{\"a\":\"\xC3\x28\"}", "{\"a\":\"\xE0\x80\xAF\"}",
      "{\"a\":\"\xF0\x80\x80\xAF\"}", "{\"a\":\"\xF8\x88\x80\x80\x80\"}", "{\"a\":\"\xED\xBF\xBF\"}",
      "{\"a\":\"\xF5\x80\x80\x80\"}", "{\"a\":\"\xFE\"}", "{\"\xFF\":1}", "{\"a\":1\xC2\xA0}",
      "\xC2\xA0{}", "{\"a\":\"\xE2\x82\"}", "{\"a\":\"\xF0\x9F\x98\"}",
      // white space that JSON does not have, and comments
      "\f{}", "{}\v", "{\"a\":\f1}", "{\"a\":1 // c\n}", "{\"a\":1 /* c */}", "{\"a\":1}#",
  };
  for (const auto& text : refused) {
    EXPECT_FALSE(json::readObject(text, json::Numbers::Literal).ok()) << text;
    EXPECT_FALSE(json::readObject(text, json::Numbers::Float).ok()) << text;
  }
  // Every prefix of a valid document is refused, and none crashes.
  const std::string full = "{\"a\": [1, -2.5e+3, \"x\\u00e9\\ud83d\\ude00\", {\"b\": null}, true, false], \"c\": {}}";
  // The full text is checked first. If it were invalid itself, the loop would pass without proving
  // anything about prefixes.
  ASSERT_TRUE(json::readObject(full, json::Numbers::Literal).ok());
  // The outer object closes with the last byte, so no shorter cut can be complete. The loop starts
  // with the empty string.
  for (std::size_t n = 0; n < full.size(); ++n) {
    EXPECT_FALSE(json::readObject(full.substr(0, n), json::Numbers::Literal).ok()) << n;
  }
}

TEST(support_json_read, LimitsNesting) {
  // The depth must be at least 1, because depth - 1 is unsigned. A depth of 3 gives {"a":[[]]},
  // the object and two arrays.
  auto document = [](std::size_t depth) {
    // depth counts the top-level object.
    return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  EXPECT_TRUE(json::readObject(document(json::maxDepth), json::Numbers::Literal).ok());
  EXPECT_FALSE(json::readObject(document(json::maxDepth + 1), json::Numbers::Literal).ok());

  // Input that only opens containers must be refused by the depth limit. A reader that recursed
  // once per bracket without a limit would exhaust the stack here.
  const std::string brackets(32 * 1024 * 1024, '[');
  EXPECT_FALSE(json::readObject(brackets, json::Numbers::Literal).ok());
  EXPECT_FALSE(json::readObject("{\"a\":" + brackets, json::Numbers::Literal).ok());
  std::string objects;
  // Objects are tried as well as arrays, as each level also brings a key and a colon.
  for (int i = 0; i < 2'000'000; ++i) objects += "{\"a\":";
  EXPECT_FALSE(json::readObject(objects, json::Numbers::Float).ok());
}

TEST(support_json_read, DeepValuesRoundTrip) {
  // The text sits exactly at the limit and contains no white space, so the compact form can be
  // compared with it directly.
  const std::string text = "{\"a\":" + std::string(json::maxDepth - 1, '[') + std::string(json::maxDepth - 1, ']') + "}";
  auto m = json::readObject(text, json::Numbers::Literal);
  ASSERT_TRUE(m.ok()) << m.error();
  Value v(std::move(*m));
  EXPECT_EQ(json::encodeCompact(v), text);
  std::string indented = json::encodeIndented(v);
  // Only both ends of the indented text are checked. The indentation grows by two spaces per level
  // going in and shrinks the same way coming out.
  EXPECT_TRUE(indented.starts_with("{\n  \"a\": [\n    [\n      [\n"));
  EXPECT_TRUE(indented.ends_with("\n      ]\n    ]\n  ]\n}\n"));
}

TEST(support_json_write, WritesDeepValuesWithoutRecursion) {
  // The value is built directly rather than parsed, so the reader's depth limit plays no part. It
  // is also destroyed when the test ends, so destruction meets the same depth.
  const int depth = 200000;
  Value v = nested(depth);
  std::string compact = json::encodeCompact(v);
  EXPECT_EQ(compact, std::string(depth, '[') + std::string(depth, ']'));
}

TEST(support_json_write, RefusesOutputLongerThanTheBound) {
  // Two spaces per level on every line: a chain of 40,000 lists prints
  // 3.2 GB, from a value of a few megabytes.
  const Value deep = nested(40000);
  auto refused = printed(deep);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), json::tooLargeMessage);
  // The callback must not run at all. The refusal comes before the first piece, so a caller never
  // ends up with half a document.
  int calls = 0;
  bool written = false;
  auto status = json::writeOutput(deep, [&](std::string_view) { return ++calls, true; }, written);
  EXPECT_EQ(status.error(), json::tooLargeMessage);
  EXPECT_EQ(calls, 0);

  // Below the bound the same shape prints.
  auto below = printed(nested(1000));
  ASSERT_TRUE(below.ok()) << below.error();
  EXPECT_EQ(below->size(), 2u * 1000 * 1000 + 1);
  EXPECT_FALSE(printed(Value(Map{{"x", Value(std::nan(""))}})).ok());
}

TEST(support_json_write, WritesOutputInPieces) {
  // Collects the pieces and refuses the one numbered refuseAt, counting from 1. With 0 nothing is
  // refused, because the count is already at least 1 when it is compared.
  const auto pieces = [](const Value& v, int refuseAt) {
    std::vector<std::string> got;
    bool written = false;
    auto status = json::writeOutput(
        v,
        [&](std::string_view piece) {
          got.emplace_back(piece);
          return static_cast<int>(got.size()) != refuseAt;
        },
        written);
    // A callback that stops the output is not an error: the status stays ok, and written alone
    // tells that the text is incomplete.
    EXPECT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(written, refuseAt == 0);
    return got;
  };
  // A short text arrives in one piece.
  const Value small(Map{{"a", Value(List{Value(1), Value("x")})}});
  EXPECT_EQ(pieces(small, 0), std::vector<std::string>{json::encodeIndented(small)});

  // A long one in pieces of about 1 MiB that make up the same text, with
  // long strings, long runs of indentation and many small values.
  Map big;
  big["long"] = Value(std::string(3 << 20, 'y'));
  // By the 2n² rule this chain prints about 8 MB, nearly all of it indentation.
  big["deep"] = nested(2000);
  List many;
  // Every string starts with a quote, so each of the 200,000 values needs an escape.
  for (int i = 0; i < 200000; ++i) many.push_back(Value("\"" + std::to_string(i)));
  big["many"] = Value(std::move(many));
  const Value bigValue(std::move(big));
  const std::string whole = json::encodeIndented(bigValue);
  const auto got = pieces(bigValue, 0);
  ASSERT_GT(got.size(), 5u);
  std::string joined;
  for (const auto& piece : got) {
    // The longest string is 3 MiB and may arrive whole, together with its two quotes, so a piece
    // can exceed the usual size by that much.
    EXPECT_LE(piece.size(), std::size_t{3 << 20} + 2);
    joined += piece;
  }
  // Comparing inside EXPECT_TRUE keeps a failure from printing both texts, which are many
  // megabytes long.
  EXPECT_TRUE(joined == whole);
  // After a refusal nothing more is handed over.
  EXPECT_EQ(pieces(bigValue, 2).size(), 2u);
}

namespace {

// The decoded form of text, which must be accepted.
support::Decoded decoded(const std::string& text) {
  // A function that returns a value cannot use ASSERT, so a refusal is recorded as a failure and
  // an empty object is returned to let the calling test go on.
  auto d = json::decode(text);
  EXPECT_TRUE(d.ok()) << text;
  return d.ok() ? std::move(d).value() : json::decode("{}").value();
}

}  // namespace

TEST(support_json_decode, PrintsAsTheMapOfTheSameText) {
  const std::vector<std::string> texts = {
      R"({})", R"({"b": 1, "a": [1, -2.50, 1E400, true, false, null, {}, []], "c": {"z": {}, "y": []}})",
      R"({"a": 1, "b": {"x": 1, "x": [2], "w": 0}, "a": "last", "": ""})",
      R"({"a": "\/\\\"\b\f\n\r\t\u0000\u001F\u007f\u2028\u2029", "k\u00e9y": "\ud83d\ude00\ud800x\udc00"})",
      "{\"\xE2\x82\xAC\": \"\xE2\x80\xA8\", \"\xC3\xA9\": \"plain\"}",
      R"({"b": {"b": 1, "a": 2, "b": 3}, "a": [[[[{"c": [], "b": {}, "a": ""}]]]]})",
      R"({"\u0061": 1, "a": 2, "A": 3, "ab": 4, "a\u0000": 5})",
  };
  for (const auto& text : texts) {
    auto map = json::readObject(text, json::Numbers::Literal);
    ASSERT_TRUE(map.ok()) << text;
    // The same text is held in two forms, as a Map and as a Decoded. Printing must not reveal
    // which one was used, including key order, repeated keys and escaped keys.
    const Value fromMap(std::move(*map));
    const Value fromDecoded(decoded(text));
    EXPECT_EQ(encoded(fromDecoded), encoded(fromMap)) << text;
    EXPECT_EQ(json::encodeCompact(fromDecoded), json::encodeCompact(fromMap)) << text;
    // Decoding the printed text again gives an equal value.
    EXPECT_EQ(Value(decoded(encoded(fromDecoded))), fromDecoded) << text;
  }
  // Every text the reader refuses, decode refuses too.
  for (const std::string text : {"{", "{\"a\":[1,]}", "{\"a\":\"\\u00G0\"}", "{} {}", "[]"}) {
    EXPECT_FALSE(json::decode(text).ok()) << text;
  }
}

TEST(support_json_decode, AnswersQuestionsAboutItsValues) {
  // The text has five members, but "k" occurs twice.
  const support::Decoded d =
      decoded(R"({"list": [1, "two", {"k": true}, [], null], "s": "a\"b", "n": -1.50, "k": 1, "k": false})");
  using Kind = support::Decoded::Kind;
  EXPECT_EQ(d.kind(), Kind::Object);
  // The later "k" replaces the earlier one, which leaves four members. They are held in key order,
  // so index 0 is "k" although "list" was written first, and its value is false rather than 1.
  EXPECT_EQ(d.size(), 4u);
  EXPECT_EQ(d.key(0), "k");
  EXPECT_EQ(d.value(0).kind(), Kind::False);
  // The comparison is with the decoded string, so the escape in the source text does not show.
  EXPECT_TRUE(d.member("s")->isString("a\"b"));
  // For a number, bytes() gives the literal as written, with its trailing zero.
  EXPECT_EQ(d.member("n")->bytes(), "-1.50");
  EXPECT_FALSE(d.member("x").has_value());
  // Asking for a member of something that is not an object gives nothing instead of failing.
  EXPECT_FALSE(d.member("s")->member("s").has_value());
  const auto list = d.member("list");
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->size(), 5u);
  const std::vector<support::Decoded> elements = list->elements();
  ASSERT_EQ(elements.size(), 5u);
  EXPECT_EQ(elements[0].bytes(), "1");
  EXPECT_TRUE(elements[1].isString("two"));
  EXPECT_EQ(elements[2].member("k")->kind(), Kind::True);
  EXPECT_EQ(elements[3].kind(), Kind::Array);
  EXPECT_EQ(elements[3].size(), 0u);
  EXPECT_EQ(elements[4].kind(), Kind::Null);
  // A value outlives the decoded object it was taken from.
  const Value kept(elements[2]);
  EXPECT_EQ(encoded(kept), "{\n  \"k\": true\n}\n");
  EXPECT_NE(Value(elements[0]), Value(elements[1]));
}

// Millions of the smallest values, the costliest shape per byte, at a size
// the tests can afford: decoding and printing 8 MiB of them takes about
// 0.3 s of CPU time (a heap node per value took over ten times that). The
// bound, on CPU time so that a loaded machine does not count, is ten times
// the cost.
TEST(support_json_decode, TinyValuesStayCheap) {
  constexpr std::size_t limit = std::size_t{8} << 20;
  // The wrapper takes 8 bytes, and count values with their commas take 2 * count - 1. Solving for
  // the limit gives 4,194,300 values and a text of 8,388,607 bytes, one below the limit.
  const std::size_t count = (limit - 8 + 1) / 2;
  std::string text = "{\"a\":[";
  text.reserve(limit);
  for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "0" : ",0";
  text += "]}";
  ASSERT_LE(text.size(), limit);
  // The clock starts after the text is built, so only decoding and printing are measured.
  const std::clock_t started = std::clock();
  auto d = json::decode(std::move(text));
  ASSERT_TRUE(d.ok());
  std::size_t printed = 0;
  bool written = false;
  // The pieces are counted and dropped, so the time does not include joining the output.
  ASSERT_TRUE(json::writeOutput(Value(std::move(*d)), [&](std::string_view piece) {
    printed += piece.size();
    return true;
  }, written).ok());
  const double seconds = static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
  EXPECT_TRUE(written);
  // "{\n  "a": [\n" + count lines "    0,\n" less the last comma + "  ]\n}\n"
  EXPECT_EQ(printed, 11 + count * 7 - 1 + 6);
  // The bound is multiplied by testutil's slowdown factor, so it can be adjusted for builds that
  // run slower.
  EXPECT_LT(seconds, 3.0 * testutil::slowdown);
}

TEST(support_json_decode, SequencesOfValues) {
  // depth counts the outermost array.
  auto deep = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  struct Case {
    std::string text;
    std::optional<std::vector<std::string>> values;  // compact, in order; nothing when refused
  };
  using Values = std::vector<std::string>;
  // An empty list and nothing mean different things here: text with no values is a valid sequence
  // of length zero, while nothing marks a refusal. A comma between values is refused, since white
  // space is the only separator.
  const Case cases[] = {
      {"", Values{}},
      {" \t\r\n ", Values{}},
      {R"({"a": 1})", Values{R"({"a":1})"}},
      // Answers appended with >>, and every kind of value.
      {"{\"a\": 1}\n{\"b\": [2, 3]}\n", Values{R"({"a":1})", R"({"b":[2,3]})"}},
      {R"([1] "s" 2.50 true false null {})", Values{"[1]", "\"s\"", "2.50", "true", "false", "null", "{}"}},
      // Values that end themselves need nothing between them; numbers do.
      {R"({}[]"x"{})", Values{"{}", "[]", "\"x\"", "{}"}},
      {"1 2", Values{"1", "2"}},
      {"12", Values{"12"}},
      // A value cut short, wherever it stands, refuses the whole text.
      {R"({"a": 1} {"b":)", std::nullopt},
      {R"({"a": 1} "tail)", std::nullopt},
      {R"([1, 2)", std::nullopt},
      {R"({"a": 1} ])", std::nullopt},
      {R"({"a": 1},{"b": 2})", std::nullopt},
      {"{\"a\": 1}\f", std::nullopt},
      {"tru", std::nullopt},
      // The depth limit holds for every value of the sequence.
      {deep(json::maxDepth), Values{deep(json::maxDepth)}},
      {deep(json::maxDepth + 1), std::nullopt},
      {"1 " + deep(json::maxDepth + 1), std::nullopt},
      {std::string(32 * 1024 * 1024, '['), std::nullopt},
  };
  for (const Case& c : cases) {
    auto decodedValues = json::decodeSequence(c.text);
    // Messages show at most 80 characters, because one case is 32 MiB long.
    const std::string shown = c.text.substr(0, 80);
    // Once this holds, an accepted text is known to have expected values, so reading c.values
    // after the next line is valid.
    ASSERT_EQ(decodedValues.ok(), c.values.has_value()) << shown;
    if (!decodedValues.ok()) continue;
    std::vector<std::string> compact;
    // Each value is printed on its own in compact form, which checks its content and its place in
    // the order together.
    for (const support::Decoded& value : *decodedValues) compact.push_back(json::encodeCompact(Value(value)));
    EXPECT_EQ(compact, *c.values) << shown;
  }
}
