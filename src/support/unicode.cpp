#include "support/unicode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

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
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1, true};
  const size_t left = text.size() - pos;
  const auto cont = [&](size_t i) { return (byte(pos + i) & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (left >= 2 && cont(1)) {
      return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (byte(pos + 1) & 0x3F)), 2, true};
    }
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left >= 3 && cont(1) && cont(2)) {
      const char32_t c = ((b0 & 0x0F) << 12) | ((byte(pos + 1) & 0x3F) << 6) |
                         (byte(pos + 2) & 0x3F);
      if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) return {c, 3, true};
    }
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left >= 4 && cont(1) && cont(2) && cont(3)) {
      const char32_t c = ((b0 & 0x07) << 18) | ((byte(pos + 1) & 0x3F) << 12) |
                         ((byte(pos + 2) & 0x3F) << 6) | (byte(pos + 3) & 0x3F);
      if (c >= 0x10000 && c <= 0x10FFFF) return {c, 4, true};
    }
  }
  return {replacement, 1, false};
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

// Length in bytes of the White_Space character at text[pos], or 0.
size_t whiteSpaceAt(std::string_view text, size_t pos) {
  const unsigned char b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) return isWhiteSpace(b) ? 1 : 0;
  // Every non-ASCII White_Space character starts with C2, E1, E2 or E3.
  if (b != 0xC2 && b != 0xE1 && b != 0xE2 && b != 0xE3) return 0;
  const Decoded d = decode(text, pos);
  return d.valid && isWhiteSpace(d.c) ? d.size : 0;
}

// Length in bytes of the White_Space character that ends at text[end], or 0.
size_t whiteSpaceBefore(std::string_view text, size_t end) {
  for (size_t size = 1; size <= 3 && size <= end; ++size) {
    const size_t start = end - size;
    const unsigned char b = static_cast<unsigned char>(text[start]);
    if ((b & 0xC0) == 0x80) continue;  // continuation byte: look further back
    const Decoded d = decode(text, start);
    return d.valid && d.size == size && isWhiteSpace(d.c) ? size : 0;
  }
  return 0;
}

}  // namespace

bool validUTF8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  const auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  while (p < end) {
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        p += 8;
        continue;
      }
    }
    const unsigned char b = *p;
    if (b < 0x80) {
      ++p;
    } else if (b < 0xC2) {
      return false;
    } else if (b < 0xE0) {
      if (end - p < 2 || !continuation(p[1])) return false;
      p += 2;
    } else if (b < 0xF0) {
      if (end - p < 3 || !continuation(p[1]) || !continuation(p[2])) return false;
      if (b == 0xE0 && p[1] < 0xA0) return false;  // overlong
      if (b == 0xED && p[1] > 0x9F) return false;  // surrogate
      p += 3;
    } else if (b < 0xF5) {
      if (end - p < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3])) {
        return false;
      }
      if (b == 0xF0 && p[1] < 0x90) return false;  // overlong
      if (b == 0xF4 && p[1] > 0x8F) return false;  // above U+10FFFF
      p += 4;
    } else {
      return false;
    }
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

bool isWhiteSpace(char32_t c) {
  // The White_Space property of PropList.txt, 25 code points.
  static constexpr std::array<char32_t, 25> set = {
      0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
      0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
      0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  if (c > 0x20 && c < 0x85) return false;
  return std::binary_search(set.begin(), set.end(), c);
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

std::string_view trim(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const size_t n = whiteSpaceAt(text, begin);
    if (n == 0) break;
    begin += n;
  }
  size_t end = text.size();
  while (end > begin) {
    const size_t n = whiteSpaceBefore(text, end);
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

void collapseInPlace(std::string& text) {
  // Byte classes: 0 never starts White_Space, 1 is ASCII White_Space, 2 may
  // start a multi-byte White_Space character.
  static constexpr std::array<unsigned char, 256> byteClass = [] {
    std::array<unsigned char, 256> table{};
    for (unsigned char b : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20}) table[b] = 1;
    for (unsigned char b : {0xC2, 0xE1, 0xE2, 0xE3}) table[b] = 2;
    return table;
  }();
  // Every space written stands for at least one White_Space byte read, so
  // the write position n never passes the read position pos, and the bytes
  // still to be read are never overwritten.
  const std::string_view in = text;
  char* const o = text.data();
  size_t n = 0;
  bool pendingSpace = false;
  const auto emit = [&](size_t from, size_t count) {
    if (pendingSpace) o[n++] = ' ';
    pendingSpace = false;
    if (n != from) std::memmove(o + n, o + from, count);
    n += count;
  };
  size_t pos = 0;
  while (pos < in.size()) {
    const size_t start = pos;
    while (pos < in.size() && byteClass[static_cast<unsigned char>(in[pos])] == 0) ++pos;
    if (pos > start) {
      emit(start, pos - start);
      continue;
    }
    const size_t space = byteClass[static_cast<unsigned char>(in[pos])] == 1
                             ? 1
                             : whiteSpaceAt(in, pos);
    if (space > 0) {
      pendingSpace = n > 0;
      pos += space;
    } else {
      emit(pos, 1);
      ++pos;
    }
  }
  text.resize(n);
}

std::string collapse(std::string_view text) {
  std::string out(text);
  collapseInPlace(out);
  return out;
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
