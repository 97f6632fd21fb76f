// Inline text: white space collapsed, Markdown and HTML characters escaped;
// code fences.
#include <algorithm>
#include <array>

#include "read/markdown.h"
#include "support/byte_set.h"
#include "support/unicode.h"
#include "support/unicode_sse2.h"

namespace vesk::read {
namespace {

#if defined(__SSE2__)
#endif

// The ends of a text that leave one space when white space is collapsed.
bool spaceMakingEnd(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// How inlineText treats each byte: copied, escaped, ASCII white space, or the
// first byte of a possible multi-byte white-space character.
enum ByteClass : unsigned char { Copied, Escaped, AsciiSpace, SpaceLead };

const std::array<ByteClass, 256> byteClasses = [] {
  std::array<ByteClass, 256> table{};
  for (size_t c = 0; c < 256; ++c) {
    using support::unicode::WhiteSpaceByte;
    const WhiteSpaceByte space = support::unicode::whiteSpaceByte(static_cast<unsigned char>(c));
    table[c] = !escapes[c].empty()               ? Escaped
               : space == WhiteSpaceByte::Whole ? AsciiSpace
               : space == WhiteSpaceByte::Lead  ? SpaceLead
                                                : Copied;
  }
  return table;
}();

// Whether c is of class AsciiSpace or SpaceLead.
bool spaceClass(unsigned char c) { return byteClasses[c] == AsciiSpace || byteClasses[c] == SpaceLead; }

// The bytes of class Escaped.
using EscapedBytes = support::AnyOf<'\\', '[', ']', '*', '_', '`', '<', '>'>;
static_assert([] {
  for (size_t c = 0; c < 256; ++c) {
    if (EscapedBytes::contains(static_cast<unsigned char>(c)) == escapes[c].empty()) return false;
  }
  return true;
}());

// The first index from i (below last) where putInlineText has more to do
// than step over a byte: every byte but Copied ones and spaces whose next
// byte (which may lie at or past last) is of neither space class.
size_t nextInlineStop(std::string_view text, size_t i, size_t last) {
#if defined(__SSE2__)
  i = support::unicode::skipToSpaceStop<EscapedBytes>(text.data(), i, last, text.size());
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

}  // namespace vesk::read
