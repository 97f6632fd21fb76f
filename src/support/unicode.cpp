#include "support/unicode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "support/unicode_sse2.h"
#include "support/unicode_tables.h"

namespace support::unicode {
namespace {

constexpr char32_t replacement = 0xFFFD;

struct Decoded {
  char32_t c;
  size_t size;  // bytes consumed, at least 1
  bool valid;
};

// Decodes one code point of well-formed UTF-8 at text[pos] (pos < size);
// anything else is reported as one invalid byte.
Decoded decode(std::string_view text, size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  const size_t length = sequenceLength(p, text.size() - pos);
  if (length == 0) return {replacement, 1, false};
  return {decodeSequence(p, length), length, true};
}

char32_t lookup(std::span<const tables::Mapping> table, char32_t c) {
  const auto it = std::lower_bound(
      table.begin(), table.end(), c,
      [](const tables::Mapping& m, char32_t value) { return m.from < value; });
  return it != table.end() && it->from == c ? it->to : c;
}

// Applies a per-code-point mapping; bytes that are not valid UTF-8 are copied
// unchanged.
template <class Map>
std::string mapText(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(map(b)));
      ++pos;
      continue;
    }
    const Decoded d = decode(text, pos);
    if (d.valid) {
      append(out, map(d.c));
    } else {
      out.push_back(text[pos]);
    }
    pos += d.size;
  }
  return out;
}

}  // namespace

bool validUTF8(std::string_view text) {
  constexpr std::uint64_t highBits = 0x8080808080808080ULL;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    // ASCII sixteen bytes at a time, up to the first byte that is not.
    if (end - p >= 16) {
      std::uint64_t first;
      std::uint64_t second;
      std::memcpy(&first, p, sizeof first);
      std::memcpy(&second, p + 8, sizeof second);
      if ((first & highBits) == 0) {
        p += (second & highBits) == 0 ? 16 : 8;
        continue;
      }
      if constexpr (std::endian::native == std::endian::little) {
        p += std::countr_zero(first & highBits) / 8;
      } else {
        while (*p < 0x80) ++p;
      }
    } else if (*p < 0x80) {
      ++p;
      continue;
    }
    // A run of multi-byte sequences.
    do {
      const size_t length = sequenceLength(p, static_cast<size_t>(end - p));
      if (length < 2) return false;
      p += length;
    } while (p < end && *p >= 0x80);
  }
  return true;
}

char32_t next(std::string_view text, size_t& pos) {
  const Decoded d = decode(text, pos);
  pos += d.size;
  return d.c;
}

void append(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

WhiteSpaceByte whiteSpaceByte(unsigned char b) {
  return static_cast<WhiteSpaceByte>(tables::whiteSpaceBytes[b]);
}

size_t whiteSpaceAt(std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  const unsigned char b = static_cast<unsigned char>(text[pos]);
  switch (whiteSpaceByte(b)) {
    case WhiteSpaceByte::None:
      return 0;
    case WhiteSpaceByte::Whole:
      return 1;
    case WhiteSpaceByte::Lead:
      break;
  }
  // The multi-byte White_Space characters by their UTF-8 bytes.
  const size_t left = text.size() - pos;
  const auto at = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  switch (b) {
    case 0xC2:  // U+0085, U+00A0
      return left >= 2 && (at(1) == 0x85 || at(1) == 0xA0) ? 2 : 0;
    case 0xE1:  // U+1680
      return left >= 3 && at(1) == 0x9A && at(2) == 0x80 ? 3 : 0;
    case 0xE2:  // U+2000..U+200A, U+2028, U+2029, U+202F, U+205F
      if (left < 3) return 0;
      if (at(1) == 0x80) {
        const unsigned char c = at(2);
        return (c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF ? 3 : 0;
      }
      return at(1) == 0x81 && at(2) == 0x9F ? 3 : 0;
    case 0xE3:  // U+3000
      return left >= 3 && at(1) == 0x80 && at(2) == 0x80 ? 3 : 0;
    default:
      return 0;
  }
}

size_t whiteSpaceBefore(std::string_view text) {
  const size_t n = text.size();
  if (n == 0) return 0;
  if (whiteSpaceByte(static_cast<unsigned char>(text[n - 1])) == WhiteSpaceByte::Whole) return 1;
  if (n >= 2 && whiteSpaceAt(text, n - 2) == 2) return 2;
  if (n >= 3 && whiteSpaceAt(text, n - 3) == 3) return 3;
  return 0;
}

bool isWhiteSpace(char32_t c) {
  if (c > 0x20 && c < 0x85) return false;
  return std::binary_search(tables::whiteSpace.begin(), tables::whiteSpace.end(), c);
}

bool isCategoryC(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return false;
  if (c > 0x10FFFF) return true;
  const auto& ranges = tables::categoryC;
  // The first range whose last code point is not below c.
  const auto it = std::lower_bound(
      ranges.begin(), ranges.end(), c,
      [](const tables::Range& r, char32_t value) { return r.last < value; });
  return it != ranges.end() && it->first <= c;
}

char32_t toLower(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
  return lookup(tables::lower, c);
}

char32_t fold(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
  return lookup(tables::fold, c);
}

std::string lower(std::string_view text) { return mapText(text, toLower); }

std::string foldCase(std::string_view text) { return mapText(text, fold); }

namespace {
// The number of spaces (U+0020) at the front of text, eight bytes at a time:
// indented text has long runs of them.
size_t leadingSpaces(std::string_view text) {
  constexpr std::uint64_t eightSpaces = 0x2020202020202020;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if (word != eightSpaces) break;
  }
  while (i < text.size() && text[i] == ' ') ++i;
  return i;
}
}  // namespace

std::string_view trim(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    begin += leadingSpaces(text.substr(begin));
    const size_t n = whiteSpaceAt(text, begin);
    if (n == 0) break;
    begin += n;
  }
  size_t end = text.size();
  while (end > begin) {
    const size_t n = whiteSpaceBefore(text.substr(0, end));
    if (n == 0) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

bool isBlank(std::string_view text) { return trim(text).empty(); }

std::vector<std::string_view> fields(std::string_view text) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  size_t start = 0;
  bool inField = false;
  while (pos < text.size()) {
    const size_t n = whiteSpaceAt(text, pos);
    if (n > 0) {
      if (inField) out.push_back(text.substr(start, pos - start));
      inField = false;
      pos += n;
    } else {
      if (!inField) start = pos;
      inField = true;
      ++pos;
    }
  }
  if (inField) out.push_back(text.substr(start));
  return out;
}

namespace {

// Index of the first byte at or after pos that collapse may have to change:
// one whose whiteSpaceByte is not None, except a space followed by a byte
// whose whiteSpaceByte is None. Every byte before it stays as it is when the byte before pos is not White_Space.
size_t nextCollapseStop(const char* s, size_t pos, size_t size) {
#if defined(__SSE2__)
  pos = skipToSpaceStop(s, pos, size, size);
#endif
  const auto never = [&](size_t i) { return whiteSpaceByte(static_cast<unsigned char>(s[i])) == WhiteSpaceByte::None; };
  while (pos < size) {
    if (never(pos)) {
      ++pos;
    } else if (s[pos] == ' ' && pos + 1 < size && never(pos + 1)) {
      pos += 2;
    } else {
      break;
    }
  }
  return pos;
}

}  // namespace

void collapseInPlace(std::string& text) {
  // Every space written stands for at least one White_Space byte read, so
  // the write position n never passes the read position pos, and the bytes
  // still to be read are never overwritten.
  const std::string_view in = text;
  char* const s = text.data();
  const size_t size = text.size();
  size_t n = 0;
  bool pendingSpace = false;
  size_t pos = 0;
  while (pos < size) {
    if (!pendingSpace && n > 0) {
      // The last byte read belongs to a character that is kept, so a
      // stretch of such characters and single spaces between them stays.
      const size_t end = nextCollapseStop(s, pos, size);
      if (end > pos) {
        if (n != pos) std::memmove(s + n, s + pos, end - pos);
        n += end - pos;
        pos = end;
        if (pos == size) break;
      }
    }
    const size_t space = whiteSpaceAt(in, pos);
    if (space > 0) {
      pendingSpace = n > 0;
      pos += space;
      continue;
    }
    if (pendingSpace) s[n++] = ' ';
    pendingSpace = false;
    s[n++] = s[pos++];
  }
  text.resize(n);
}

size_t length(std::string_view text) {
  size_t count = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[pos]);
    pos += b < 0x80 ? 1 : decode(text, pos).size;
    ++count;
  }
  return count;
}

}  // namespace support::unicode
