// Inline text: white space collapsed, Markdown and HTML characters escaped;
// code fences.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "read/markdown.h"

namespace vesk::read {
namespace {

bool asciiWhiteSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The ends of a text that leave one space when white space is collapsed.
bool spaceMakingEnd(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// How inlineText treats each byte: copied, escaped, ASCII white space, or the
// first byte of a possible multi-byte white-space character.
enum ByteClass : unsigned char { Copied, Escaped, AsciiSpace, SpaceLead };

constexpr std::array<ByteClass, 256> byteClasses = [] {
  std::array<ByteClass, 256> table{};
  for (int c = 0; c < 256; ++c) {
    if (!escapes[static_cast<size_t>(c)].empty()) table[static_cast<size_t>(c)] = Escaped;
  }
  for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) table[c] = AsciiSpace;
  for (unsigned char c : {0xC2, 0xE1, 0xE2, 0xE3}) table[c] = SpaceLead;
  return table;
}();

// Whether c is of class AsciiSpace or SpaceLead.
bool spaceClass(unsigned char c) { return byteClasses[c] == AsciiSpace || byteClasses[c] == SpaceLead; }

#if defined(__SSE2__)
// Bit i set when byte i of v is of class AsciiSpace or SpaceLead.
unsigned spaceClassMask(__m128i v) {
  const __m128i tab = _mm_sub_epi8(v, _mm_set1_epi8('\t'));  // '\t'..'\r' become 0..4
  const __m128i lead = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(0xE1)));  // 0xE1..0xE3: 0..2
  const __m128i hit = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(tab, _mm_set1_epi8(4)), tab),
                   _mm_cmpeq_epi8(_mm_min_epu8(lead, _mm_set1_epi8(2)), lead)),
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                   _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xC2)))));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

// Bit i set when byte i of v is of class Escaped.
unsigned escapedMask(__m128i v) {
  const auto is = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  const __m128i hit =
      _mm_or_si128(_mm_or_si128(_mm_or_si128(is('\\'), is('[')), _mm_or_si128(is(']'), is('*'))),
                   _mm_or_si128(_mm_or_si128(is('_'), is('`')), _mm_or_si128(is('<'), is('>'))));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

// The first index from i (below last) where putInlineText has more to do
// than step over a byte: every byte but Copied ones and spaces whose next
// byte (which may lie at or past last) is of neither space class.
size_t nextInlineStop(std::string_view text, size_t i, size_t last) {
#if defined(__SSE2__)
  for (; i + 16 <= last && i + 17 <= text.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + 1));
    const unsigned spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
    const unsigned stops =
        escapedMask(v) | (spaceClassMask(v) & ~(spaces & ~spaceClassMask(next)));
    if (stops != 0) return i + static_cast<size_t>(__builtin_ctz(stops));
  }
#endif
  for (; i < last; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (byteClasses[c] == Copied) continue;
    if (c == ' ' && i + 1 < text.size() && !spaceClass(static_cast<unsigned char>(text[i + 1]))) {
      continue;
    }
    break;
  }
  return i;
}

}  // namespace

// The text is copied in runs: only escaped characters and white space other
// than a single space between words break a run.
void putInlineText(std::string_view text, Writer& out) {
  if (text.empty()) return;
  size_t first = 0;
  size_t ws;
  while ((ws = whiteSpaceAt(text.substr(first))) != 0) first += ws;
  if (first == text.size()) {
    out.put(' ');
    return;
  }
  size_t last = text.size();
  while ((ws = whiteSpaceBefore(text.substr(0, last))) != 0) last -= ws;

  if (!out.settleIndent()) return;
  std::string& s = out.text;
  const size_t before = s.size();
  if (spaceMakingEnd(text.front()) && !out.trimLeading) s += ' ';
  out.trimLeading = false;
  size_t run = first;
  size_t i = first;
  while (i < last) {
    i = nextInlineStop(text, i, last);
    if (i >= last) break;
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (byteClasses[c]) {
      case Copied:
        ++i;
        continue;
      case Escaped:
        s.append(text, run, i - run);
        s.append(escapes[c]);
        run = ++i;
        continue;
      case AsciiSpace:
      case SpaceLead:
        break;
    }
    ws = whiteSpaceAt(text.substr(i));
    if (ws == 0 || (c == ' ' && whiteSpaceAt(text.substr(i + 1)) == 0)) {
      ++i;  // not white space, or a single space that stays as it is
      continue;
    }
    s.append(text, run, i - run);
    s += ' ';
    while ((ws = whiteSpaceAt(text.substr(i))) != 0) i += ws;
    run = i;
  }
  s.append(text, run, last - run);
  if (spaceMakingEnd(text.back())) s += ' ';
  if (!out.budget().spend(s.size() - before)) s.resize(before);
}

namespace {
size_t longestBacktickRun(std::string_view text) {
  size_t longest = 0;
  size_t run = 0;
  for (char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}
}  // namespace

std::string codeFence(std::string_view text) {
  size_t run = longestBacktickRun(text);
  return std::string(run < 2 ? 3 : run + 1, '`');
}

// ---------------------------------------------------------------------------
// White space

std::size_t whiteSpaceAt(std::string_view text) {
  if (text.empty()) return 0;
  auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char c = b(0);
  if (c < 0x80) return asciiWhiteSpace(c) ? 1 : 0;
  switch (c) {
    case 0xC2:  // U+0085, U+00A0
      return text.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0) ? 2 : 0;
    case 0xE1:  // U+1680
      return text.size() >= 3 && b(1) == 0x9A && b(2) == 0x80 ? 3 : 0;
    case 0xE2:  // U+2000..U+200A, U+2028, U+2029, U+202F, U+205F
      if (text.size() < 3) return 0;
      if (b(1) == 0x80) {
        unsigned char d = b(2);
        return (d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF ? 3 : 0;
      }
      return b(1) == 0x81 && b(2) == 0x9F ? 3 : 0;
    case 0xE3:  // U+3000
      return text.size() >= 3 && b(1) == 0x80 && b(2) == 0x80 ? 3 : 0;
    default:
      return 0;
  }
}

std::size_t whiteSpaceBefore(std::string_view text) {
  size_t n = text.size();
  if (n == 0) return 0;
  if (asciiWhiteSpace(static_cast<unsigned char>(text[n - 1]))) return 1;
  if (n >= 2 && whiteSpaceAt(text.substr(n - 2)) == 2) return 2;
  if (n >= 3 && whiteSpaceAt(text.substr(n - 3)) == 3) return 3;
  return 0;
}

namespace {
// The number of spaces (U+0020) at the front of text, eight bytes at a time:
// indentation makes long runs of them.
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
  size_t ws;
  do {
    text.remove_prefix(leadingSpaces(text));
  } while ((ws = whiteSpaceAt(text)) != 0 && (text.remove_prefix(ws), true));
  while ((ws = whiteSpaceBefore(text)) != 0) text.remove_suffix(ws);
  return text;
}

}  // namespace vesk::read
