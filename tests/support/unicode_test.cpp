#include "support/unicode.h"
#include "support/unicode_sse2.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace u = support::unicode;

namespace {

// The text as collapseInPlace leaves it.
std::string collapsed(std::string text) {
  u::collapseInPlace(text);
  return text;
}

std::string hex(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
  return buffer;
}

std::string utf8(char32_t c) {
  std::string out;
  u::append(out, c);
  return out;
}

TEST(support_unicode, ValidUTF8AcceptsWellFormedAndRefusesTheRest) {
  struct Case {
    std::string text;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"", true},
      {"plain ascii", true},
      {"\xC2\xA0", true},                  // U+00A0
      {"\xE4\xB8\xAD\xE6\x96\x87", true},  // 中文
      {"\xF0\x90\x90\x80", true},          // U+10400
      {"\xF4\x8F\xBF\xBF", true},          // U+10FFFF
      {"\xEF\xBF\xBD", true},              // U+FFFD itself
      {"\x80", false},                     // lone continuation
      {"\xC2", false},                     // truncated
      {"\xC0\xAF", false},                 // overlong "/"
      {"\xC1\xBF", false},                 // overlong
      {"\xE0\x80\xAF", false},             // overlong
      {"\xF0\x80\x80\xAF", false},         // overlong
      {"\xED\xA0\x80", false},             // surrogate U+D800
      {"\xED\xBF\xBF", false},             // surrogate U+DFFF
      {"\xF4\x90\x80\x80", false},         // U+110000
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
      {"ok\xE4\xB8", false},  // truncated at the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(u::validUTF8(c.text), c.valid) << testing::PrintToString(c.text);
  }
  EXPECT_TRUE(u::validUTF8(std::string("a\0b", 3)));
}

TEST(support_unicode, NextDecodesAndReplacesInvalidBytesOneAtATime) {
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80\xE4\xB8\xFF";
  size_t pos = 0;
  std::vector<char32_t> got;
  while (pos < text.size()) got.push_back(u::next(text, pos));
  EXPECT_EQ(got, (std::vector<char32_t>{'a', 0xE9, 0x1F600, 0xFFFD, 0xFFFD, 0xFFFD}));
  EXPECT_EQ(pos, text.size());
}

TEST(support_unicode, AppendEncodesEveryLengthAndReplacesNonScalars) {
  EXPECT_EQ(utf8('A'), "A");
  EXPECT_EQ(utf8(0x7FF), "\xDF\xBF");
  EXPECT_EQ(utf8(0x800), "\xE0\xA0\x80");
  EXPECT_EQ(utf8(0xFFFF), "\xEF\xBF\xBF");
  EXPECT_EQ(utf8(0x10000), "\xF0\x90\x80\x80");
  EXPECT_EQ(utf8(0x10FFFF), "\xF4\x8F\xBF\xBF");
  EXPECT_EQ(utf8(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8(0x110000), "\xEF\xBF\xBD");
}

TEST(support_unicode, WhiteSpaceIsExactlyTheListedSet) {
  const std::vector<char32_t> listed = {
      0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
      0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
      0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  size_t count = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (u::isWhiteSpace(c)) ++count;
  }
  EXPECT_EQ(count, listed.size());
  for (char32_t c : listed) EXPECT_TRUE(u::isWhiteSpace(c)) << hex(c);
  // Look-alikes that are not White_Space.
  for (char32_t c : {0x08u, 0x1Cu, 0x1Fu, 0x180Eu, 0x200Bu, 0x2060u, 0xFEFFu}) {
    EXPECT_FALSE(u::isWhiteSpace(c)) << hex(c);
  }
}

// The byte-level forms agree with the code-point property: whiteSpaceAt and
// whiteSpaceBefore on every encoded code point, whiteSpaceByte on the first
// bytes, and the sixteen-byte mask on every byte value.
TEST(support_unicode, WhiteSpaceBytesAgreeWithTheProperty) {
  u::WhiteSpaceByte firstBytes[256] = {};
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string text = utf8(c);
    const size_t expected = u::isWhiteSpace(c) ? text.size() : 0;
    ASSERT_EQ(u::whiteSpaceAt(text), expected) << hex(c);
    ASSERT_EQ(u::whiteSpaceAt("x" + text, 1), expected) << hex(c);
    ASSERT_EQ(u::whiteSpaceBefore("x" + text), expected) << hex(c);
    if (expected > 0) {
      const auto first = static_cast<unsigned char>(text[0]);
      firstBytes[first] = text.size() == 1 ? u::WhiteSpaceByte::Whole : u::WhiteSpaceByte::Lead;
    }
  }
  EXPECT_EQ(u::whiteSpaceAt("\xe2\x80"), 0u);  // cut short
  EXPECT_EQ(u::whiteSpaceAt(" ", 1), 0u);          // at the end
  for (unsigned b = 0; b < 256; ++b) {
    EXPECT_EQ(u::whiteSpaceByte(static_cast<unsigned char>(b)), firstBytes[b]) << b;
  }
#if defined(__SSE2__)
  for (unsigned b = 0; b < 256; ++b) {
    const unsigned mask = u::whiteSpaceByteMask(_mm_set1_epi8(static_cast<char>(b)));
    EXPECT_EQ(mask, firstBytes[b] != u::WhiteSpaceByte::None ? 0xFFFFu : 0u) << b;
  }
#endif
}

TEST(support_unicode, CategoryCFollowsUnicode17) {
  struct Case {
    char32_t c;
    bool other;
  };
  const std::vector<Case> cases = {
      {0x0000, true},    // Cc
      {0x001F, true},    // Cc
      {0x0020, false},   // Zs
      {0x007E, false},
      {0x007F, true},    // Cc
      {0x009F, true},    // Cc
      {0x00A0, false},   // Zs
      {0x00AD, true},    // Cf soft hyphen
      {0x0378, true},    // Cn
      {0x0600, true},    // Cf Arabic number sign
      {0x200B, true},    // Cf zero-width space
      {0x200D, true},    // Cf zero-width joiner
      {0x2028, false},   // Zl
      {0x3000, false},   // Zs ideographic space
      {0x4E2D, false},   // Lo
      {0xD800, true},    // Cs
      {0xDFFF, true},    // Cs
      {0xE000, true},    // Co
      {0xF8FF, true},    // Co
      {0xFEFF, true},    // Cf
      {0xFFFD, false},   // So
      {0xFFFE, true},    // Cn noncharacter
      {0x20C1, false},   // Sc, new in 17.0 (Saudi riyal sign)
      {0x323B0, false},  // Lo, CJK extension J, new in 17.0
      {0x33479, false},  // last of extension J
      {0x3347A, true},   // Cn
      {0xE0001, true},   // Cf language tag
      {0xE0100, false},  // Mn variation selector
      {0xF0000, true},   // Co
      {0x10FFFD, true},  // Co
      {0x10FFFF, true},  // Cn
      {0x110000, true},  // beyond Unicode
  };
  for (const Case& c : cases) {
    EXPECT_EQ(u::isCategoryC(c.c), c.other) << hex(c.c);
  }
}

TEST(support_unicode, TablesCoverUnicode17) {
  // Figures of the Unicode 17.0.0 character database: 159631 code points are
  // assigned outside category C, leaving 954481 of the 1114112 in it; 1488
  // simple lower-case mappings and 1512 simple foldings (statuses C and S)
  // change their code point.
  size_t other = 0, lowered = 0, folded = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    other += u::isCategoryC(c);
    lowered += u::toLower(c) != c;
    folded += u::fold(c) != c;
  }
  EXPECT_EQ(other, 954481u);
  EXPECT_EQ(lowered, 1488u);
  EXPECT_EQ(folded, 1512u);
}

TEST(support_unicode, ToLowerIsTheSimpleMapping) {
  struct Case {
    char32_t from, to;
  };
  const std::vector<Case> cases = {
      {'A', 'a'},         {'Z', 'z'},         {'a', 'a'},         {'@', '@'},
      {0x00C9, 0x00E9},   // É
      {0x0130, 0x0069},   // İ lowers to plain i (the simple mapping)
      {0x03A3, 0x03C3},   // Σ
      {0x0391, 0x03B1},   // Α
      {0x0414, 0x0434},   // Д
      {0x0401, 0x0451},   // Ё
      {0x10400, 0x10428}, // Deseret long I
      {0x212A, 0x006B},   // Kelvin sign
      {0x1E9E, 0x00DF},   // capital sharp s
      {0x00DF, 0x00DF},   // ß has no simple lower-case form but itself
      {0x4E2D, 0x4E2D},
  };
  for (const Case& c : cases) EXPECT_EQ(u::toLower(c.from), c.to) << hex(c.from);
  EXPECT_EQ(u::lower("ÀÉÎ ΣΑΣ ДОМ 𐐀 KELVIN"), "àéî σασ дом 𐐨 kelvin");
}

TEST(support_unicode, FoldIsTheSimpleCaseFolding) {
  struct Case {
    char32_t from, to;
  };
  const std::vector<Case> cases = {
      {'K', 'k'},
      {0x212A, 'k'},      // Kelvin sign folds like K
      {0x00DF, 0x00DF},   // ß: only a full folding (ss) exists
      {0x1E9E, 0x00DF},   // capital sharp s: status S
      {0x0130, 0x0130},   // İ: only full and Turkic foldings exist
      {0x03C2, 0x03C3},   // final sigma folds to sigma
      {0x03A3, 0x03C3},
      {0x00B5, 0x03BC},   // micro sign
      {0x1E9B, 0x1E61},
      {0x10400, 0x10428},
      {0x0414, 0x0434},
  };
  for (const Case& c : cases) EXPECT_EQ(u::fold(c.from), c.to) << hex(c.from);
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(u::fold(u::fold(c)), u::fold(c)) << hex(c);
  }
  EXPECT_EQ(u::foldCase("REFRESH"), "refresh");
  EXPECT_EQ(u::foldCase("Refresh"), "refresh");
  EXPECT_EQ(u::foldCase("\xE2\x84\xAA" "elvin"), "kelvin");
  // Bytes that are not UTF-8 pass unchanged.
  EXPECT_EQ(u::foldCase("A\xFF" "B"), "a\xFF" "b");
  EXPECT_EQ(u::lower("A\xC3" "B"), "a\xC3" "b");
}

TEST(support_unicode, TrimBlankFieldsCollapse) {
  const std::string nbsp = "\xC2\xA0";
  const std::string ideographic = "\xE3\x80\x80";
  const std::string nel = "\xC2\x85";
  EXPECT_EQ(u::trim(""), "");
  EXPECT_EQ(u::trim(" \t\n"), "");
  EXPECT_EQ(u::trim(nbsp + "a  b" + ideographic), "a  b");
  EXPECT_EQ(u::trim(nel + "x" + nel), "x");
  EXPECT_EQ(u::trim("\xE2\x80\x8B" "x"), "\xE2\x80\x8B" "x");  // U+200B is not white space
  EXPECT_EQ(u::trim("中 "), "中");
  EXPECT_EQ(u::trim(" 𐐀"), "𐐀");
  // A stray continuation byte at the end is not taken for white space.
  EXPECT_EQ(u::trim("a\xA0"), "a\xA0");
  EXPECT_EQ(u::trim("a\x85"), "a\x85");

  EXPECT_TRUE(u::isBlank(""));
  EXPECT_TRUE(u::isBlank(nbsp + ideographic + "\r\n"));
  EXPECT_FALSE(u::isBlank(" . "));

  EXPECT_EQ(u::fields("  One\n\nTwo" + nbsp + nbsp + "three "),
            (std::vector<std::string_view>{"One", "Two", "three"}));
  EXPECT_TRUE(u::fields(" \t ").empty());
  EXPECT_EQ(collapsed("  One\n\nTwo" + nbsp + nbsp + "three "), "One Two three");
  EXPECT_EQ(collapsed("\xE2\x80\xA8x\xE2\x80\xA9y\xE2\x80\xAFz\xE1\x9A\x80"), "x y z");
  EXPECT_EQ(collapsed("\xE2\x80\x94—中\xE1\x80\x80"), "\xE2\x80\x94—中\xE1\x80\x80");
  EXPECT_EQ(collapsed(""), "");
  EXPECT_EQ(collapsed("\n"), "");
}

TEST(support_unicode, LengthCountsCodePoints) {
  EXPECT_EQ(u::length(""), 0u);
  EXPECT_EQ(u::length("abc"), 3u);
  EXPECT_EQ(u::length("未分类"), 3u);
  EXPECT_EQ(u::length("𐐀é"), 2u);
  EXPECT_EQ(u::length("\xFF\xFE"), 2u);
}

// Random byte strings built from pieces that exercise every decoding path:
// the fast and the careful paths must agree with decoding one code point at a
// time.
TEST(support_unicode, RandomTextsAgreeWithCodePointDecoding) {
  const std::vector<std::string> pieces = {
      "a", "abcdefgh", " ", "\t", "\n", "\x1C", "\xC2\xA0", "\xC2\x85", "\xE3\x80\x80",
      "\xE2\x80\xA8", "\xE1\x9A\x80", "\xE2\x80\x8B", "\xC3\xA9", "\xE4\xB8\xAD",
      "\xF0\x90\x90\x80", "\x80", "\xC2", "\xE2\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
      "\xC0\xAF", "\xFF", "\xE0\x9F\xBF", "\xF0\x8F\xBF\xBF"};
  std::mt19937 random(20260101);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 24);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];

    // Well-formed exactly when decoding and re-encoding gives the same bytes
    // and nothing decoded as a replacement that was not written as one.
    bool valid = true;
    std::vector<char32_t> codePoints;
    for (size_t pos = 0; pos < text.size();) {
      const size_t before = pos;
      const char32_t c = u::next(text, pos);
      codePoints.push_back(c);
      if (c == 0xFFFD && text.compare(before, 3, "\xEF\xBF\xBD") != 0) valid = false;
      if (utf8(c) != text.substr(before, pos - before)) valid = false;
    }
    ASSERT_EQ(u::validUTF8(text), valid) << testing::PrintToString(text);
    ASSERT_EQ(u::length(text), codePoints.size()) << testing::PrintToString(text);

    const std::vector<std::string_view> found = u::fields(text);
    std::string joined;
    for (std::string_view field : found) {
      ASSERT_FALSE(field.empty());
      if (!joined.empty()) joined += ' ';
      joined += field;
    }
    ASSERT_EQ(collapsed(text), joined) << testing::PrintToString(text);
    // trim keeps everything from the first field to the end of the last.
    const std::string_view trimmed = u::trim(text);
    if (found.empty()) {
      ASSERT_TRUE(trimmed.empty()) << testing::PrintToString(text);
    } else {
      ASSERT_EQ(trimmed.data(), found.front().data()) << testing::PrintToString(text);
      ASSERT_EQ(trimmed.data() + trimmed.size(), found.back().data() + found.back().size())
          << testing::PrintToString(text);
    }
    ASSERT_EQ(u::isBlank(text), joined.empty()) << testing::PrintToString(text);
  }
}

}  // namespace

namespace {

TEST(support_unicode, SequenceLength) {
  struct Case {
    std::string_view text;
    size_t length;
  } cases[] = {
      {"", 0},
      {"a", 1},
      {"\xC2\xA0x", 2},            // no-break space
      {"\xC1\xBF", 0},             // overlong two-byte form
      {"\xE2\x80\xA8", 3},         // U+2028
      {"\xE0\x9F\xBF", 0},         // overlong three-byte form
      {"\xED\xA0\x80", 0},         // surrogate
      {"\xE2\x80", 0},             // cut short
      {"\xF0\x9F\x98\x80", 4},     // U+1F600
      {"\xF4\x90\x80\x80", 0},     // above U+10FFFF
      {"\xF0\x9F\x98\x41", 0},     // bad continuation byte
      {"\x80", 0},                 // lone continuation byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(support::unicode::sequenceLength(c.text), c.length) << testing::PrintToString(c.text);
  }
}

}  // namespace
