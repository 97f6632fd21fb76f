/*
 * Converts between the byte offsets the program works with and the line and column pairs an editor
 * sends. One direction skips whole lines and then counts characters up to the column; the other
 * walks the text once and carries its position from one offset to the next. Both measure
 * characters with the same step function, so a column means the same in either direction. Nothing
 * is kept between calls.
 */
#include "local/lsp_text.h"

#include <cstring>

#include "support/text.h"
#include "support/utf8.h"

namespace local::lsp {
namespace {

// The byte length and the code units of the character at text[i].
struct Step {
  std::size_t bytes;
  std::size_t units;
};

Step stepAt(std::string_view text, std::size_t i, Encoding encoding) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + i;
  if (*p < 0x80) return {1, 1};
  std::size_t length = support::unicode::sequenceLength(p, text.size() - i);
  // A length of 0 becomes a step of one byte, so the loops that call this move forward even over
  // malformed input.
  if (length == 0) return {1, 1};
  switch (encoding) {
    case Encoding::Utf8: return {length, length};
    // UTF-16 needs a surrogate pair for what UTF-8 writes in four bytes: U+1F600 is 4 bytes and 2
    // units, while U+00E9 is 2 bytes and 1 unit.
    case Encoding::Utf16: return {length, length == 4 ? std::size_t{2} : std::size_t{1}};
    case Encoding::Utf32: break;
  }
  return {length, 1};
}

// The offset just past the line break that ends the line at from, or
// text.size() when it is the last line.
std::size_t nextLine(std::string_view text, std::size_t from) {
  const char* base = text.data();
  const std::size_t n = text.size();
  const void* lf = std::memchr(base + from, '\n', n - from);
  const std::size_t lfAt = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : n;
  // Looking only as far as the LF keeps a text without CRs from being scanned to its end for each
  // line.
  const void* cr = std::memchr(base + from, '\r', lfAt - from);
  if (!cr) return lf ? lfAt + 1 : n;
  const std::size_t crAt = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
  return crAt + 1 < n && base[crAt + 1] == '\n' ? crAt + 2 : crAt + 1;
}

}  // namespace

std::size_t offsetOf(std::string_view text, Position position, Encoding encoding) {
  std::size_t i = 0;
  for (std::size_t line = 0; line < position.line; ++line) {
    if (i >= text.size()) return text.size();
    i = nextLine(text, i);
  }
  std::size_t units = 0;
  while (i < text.size() && text[i] != '\n' && text[i] != '\r') {
    const Step step = stepAt(text, i, encoding);
    if (units + step.units > position.character) break;
    units += step.units;
    i += step.bytes;
  }
  return i;
}

std::vector<Position> positionsOf(std::string_view text, std::span<const std::size_t> offsets,
                                  Encoding encoding) {
  std::vector<Position> positions;
  positions.reserve(offsets.size());
  std::size_t i = 0;
  Position at;
  for (std::size_t offset : offsets) {
    if (offset > text.size()) offset = text.size();
    while (i < offset) {
      const support::LineBreak lineBreak = support::lineBreakAt(text, i);
      if (lineBreak == support::LineBreak::Ends) {
        ++at.line;
        at.character = 0;
        ++i;
        continue;
      }
      if (lineBreak == support::LineBreak::FirstOfPair) {  // the line ends at the LF
        ++i;
        continue;
      }
      const Step step = stepAt(text, i, encoding);
      if (i + step.bytes > offset) {
        i = offset;
        break;
      }
      at.character += step.units;
      i += step.bytes;
    }
    positions.push_back(at);
  }
  return positions;
}

}  // namespace local::lsp
