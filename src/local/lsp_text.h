// Positions in an open document as the editor counts them: 0-based lines
// (a line ends at LF, CRLF or a lone CR) and 0-based columns in code units
// of the position encoding the editor and the server agreed on.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace local::lsp {

enum class Encoding { Utf8, Utf16, Utf32 };

struct Position {
  std::size_t line = 0;
  std::size_t character = 0;
};

// The byte offset of a position, clamped: a line past the last is the end
// of the text, a column past the end of its line is the line's end, and a
// column inside a character (half of a UTF-16 pair, the middle of a UTF-8
// sequence) is the character's start. A byte that is not UTF-8 counts as
// one unit in every encoding.
std::size_t offsetOf(std::string_view text, Position position, Encoding encoding);

// The positions of byte offsets given in ascending order, found in one pass.
std::vector<Position> positionsOf(std::string_view text, std::span<const std::size_t> offsets,
                                  Encoding encoding);

}  // namespace local::lsp
