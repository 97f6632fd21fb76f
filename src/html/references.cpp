#include "html/references.h"

#include <algorithm>
#include <cstdint>

#include "html/references_table.h"
#include "support/byte_set.h"
#include "support/text.h"
#include "support/unicode.h"

namespace html {

using support::AnyOf;
using support::isAsciiAlpha;
using support::isDigit;
using support::hexValue;
using support::isHexDigit;
using support::isHtmlSpace;
namespace unicode = support::unicode;
namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

using references::longestLegacyName;
using references::longestName;

bool isAlphanumeric(char c) { return isDigit(c) || isAsciiAlpha(c); }

// Whether a comes before b in byte order, where both start with the same
// two bytes; names are short, so a plain loop beats a library call.
bool beforeInPair(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 2; i < common; ++i) {
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

// name: ASCII letters and digits, not empty.
const references::NamedReference* lookup(std::string_view name) {
  const int first = name.size() < 2 ? -1 : references::alphanumericRank(name[0]);
  const int second = name.size() < 2 ? -1 : references::alphanumericRank(name[1]);
  if (first < 0 || second < 0) return nullptr;
  const auto pair = static_cast<std::size_t>(first) * references::alphanumerics + static_cast<std::size_t>(second);
  auto begin = references::named.begin() + references::firstWithPair[pair];
  auto end = references::named.begin() + references::firstWithPair[pair + 1];
  auto it = std::lower_bound(begin, end, name, [](const references::NamedReference& r, std::string_view n) {
    return beforeInPair(r.name(), n);
  });
  if (it == end || beforeInPair(name, it->name())) return nullptr;
  return &*it;
}

// What a numeric reference to 0x80 to 0x9F stands for, where the windows-1252
// reading differs; zero where the code point stays.
constexpr char16_t c1Replacements[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The character a numeric reference stands for (value saturated above
// 0x10FFFF).
char32_t numericCharacter(std::uint32_t value) {
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
  if (value >= 0x80 && value <= 0x9F && c1Replacements[value - 0x80] != 0) {
    return c1Replacements[value - 0x80];
  }
  return static_cast<char32_t>(value);
}

// Reads the reference whose "&" stands just before pos and appends what it
// stands for (or the "&" alone when it is none). Returns where the plain text
// after it starts.
size_t reference(std::string& out, std::string_view s, size_t pos, TextState state) {
  size_t n = s.size();
  if (pos < n && s[pos] == '#') {
    size_t i = pos + 1;
    bool hex = i < n && (s[i] == 'x' || s[i] == 'X');
    if (hex) ++i;
    size_t digits = i;
    std::uint32_t value = 0;
    while (i < n && (hex ? isHexDigit(s[i]) : isDigit(s[i]))) {
      value = value * (hex ? 16 : 10) + static_cast<unsigned>(hex ? hexValue(s[i]) : s[i] - '0');
      value = std::min<std::uint32_t>(value, 0x110000);
      ++i;
    }
    if (i == digits) {
      // "&#" or "&#x" without digits is no reference: the characters stay.
      out += '&';
      return pos;
    }
    if (i < n && s[i] == ';') ++i;
    unicode::append(out, numericCharacter(value));
    return i;
  }

  // A name: the longest match among the names with ";" and the legacy names
  // without it. A name with ";" matches only where the letters and digits
  // end, so it is tried first; a legacy name may be any prefix of them.
  size_t end = pos;
  while (end < n && end - pos <= longestName && isAlphanumeric(s[end])) ++end;
  size_t run = end - pos;
  if (run == 0) {
    out += '&';
    return pos;
  }
  if (run <= longestName && end < n && s[end] == ';') {
    if (const auto* r = lookup(s.substr(pos, run))) {
      out += r->value();
      return end + 1;
    }
  }
  for (size_t k = std::min(run, longestLegacyName); k >= 2; --k) {
    const auto* r = lookup(s.substr(pos, k));
    if (!r || !r->legacy) continue;
    size_t after = pos + k;
    // In an attribute value a legacy name followed by "=" or by a letter or
    // digit is left as it is, for the sake of URLs with query strings.
    if (state == TextState::AttributeValue && after < n && (s[after] == '=' || isAlphanumeric(s[after]))) {
      break;
    }
    out += r->value();
    return after;
  }
  out += '&';
  return pos;
}

// The bytes that end a run of plain text, and those whose reading differs
// from one HTML reader to another.
// In the data state "<" too, for the empty end tags.
using PlainTextEnd = AnyOf<'&', '\r', '\0'>;
using PlainDataEnd = AnyOf<'&', '\r', '\0', '<'>;
using Disputed = AnyOf<'&', '\r'>;
using DisputedData = AnyOf<'&', '\r', '<'>;

constexpr std::string_view emptyEndTag = "</>";

}  // namespace

bool needsDecoding(std::string_view source, TextState state) {
  if (state != TextState::Data) return Disputed::find(source, 0) != source.size();
  for (size_t i = DisputedData::find(source, 0); i < source.size(); i = DisputedData::find(source, i + 1)) {
    if (source[i] != '<' || source.substr(i).starts_with(emptyEndTag)) return true;
  }
  return false;
}

void appendDecoded(std::string& out, std::string_view source, TextState state) {
  size_t n = source.size();
  size_t i = 0;
  while (i < n) {
    size_t plain = i;
    i = state == TextState::Data ? PlainDataEnd::find(source, i) : PlainTextEnd::find(source, i);
    out.append(source.data() + plain, i - plain);
    if (i == n) break;
    switch (source[i]) {
      case '<':
        if (source.substr(i).starts_with(emptyEndTag)) {
          i += emptyEndTag.size();
        } else {
          out += '<';
          ++i;
        }
        break;
      case '\r':
        out += '\n';
        ++i;
        if (i < n && source[i] == '\n') ++i;
        break;
      case '\0':
        if (state == TextState::Data) {
          out += '\0';
        } else {
          out += replacementCharacter;
        }
        ++i;
        break;
      default:
        i = reference(out, source, i + 1, state);
        break;
    }
  }
}

bool isHTMLWhiteSpace(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return isHtmlSpace(c) || c == '\0'; });
}

}  // namespace html
