// Markdown rendering of a paper's HTML tree; internal to the read package.
//
// Every renderer appends into one Writer passed down the tree, so a section
// is rendered in time linear in its size and each level's output is written
// once. Trimming the content of a block happens in place: leading white space
// is dropped as it is appended, trailing white space is cut off when the block
// ends. List items and blockquotes indent their lines as they are written.
//
// Some element combinations make the output grow faster than the input (a
// table nested in a table cell is rendered inside the cell and its rows are
// collected by the outer table as well, which doubles the output per nesting
// level), so every render runs on a work budget of bytes written plus nodes
// visited, and stops when the budget runs out.
//
// The sources: writer.cpp (the Writer), inline.cpp (text, escaping, code
// fences), element.cpp (the element forms), table.cpp (pipe tables),
// cleanup.cpp (blank lines and trailing spaces), markdown.cpp (the entries).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "paper/paper.h"
#include "read/writer.h"
#include "support/result.h"
#include "support/unicode.h"

namespace vesk::read {

using paper::Node;

// What escaped() writes for each byte; empty for a byte written unchanged.
inline constexpr std::array<std::string_view, 256> escapes = [] {
  std::array<std::string_view, 256> table{};
  table['\\'] = "\\\\";
  table['['] = "\\[";
  table[']'] = "\\]";
  table['*'] = "\\*";
  table['_'] = "\\_";
  table['`'] = "\\`";
  table['<'] = "&lt;";
  table['>'] = "&gt;";
  return table;
}();

// renderMD and childrenMD into a writer (element.cpp).
void renderNode(const Node* node, Writer& out);
void renderChildren(const Node* node, Writer& out);
// The children of node, trimmed at both ends, appended to out.
void renderTrimmed(const Node* node, Writer& out);
// tableMD into a writer (table.cpp).
void renderTable(const Node* node, Writer& out);
// inlineText into a writer (inline.cpp).
void putInlineText(std::string_view text, Writer& out);

// markdownChildren on a render state (its budget) shared by the sections of
// one Read; fails with "paper section too large to render" when the budget
// runs out. sizeHint: the expected size of the Markdown, reserved up front so
// that a large section is not copied as its buffer grows.
support::Result<std::string> renderSection(const Node* node, RenderState& state,
                                           std::size_t sizeHint = 0);

// Whether node is left out of the Markdown with everything below it
// (element.cpp).
bool omitted(const Node* node);
// The code fence for text: one backtick more than its longest run of
// backticks, and at least three (inline.cpp).
std::string codeFence(std::string_view text);

// Exported for the tests: the renderer's entries, each on a render state of
// its own (markdown.cpp) and giving the empty string when its budget of
// unitsPerRead runs out. markdownChildren is the finished Markdown of a
// node's children, as renderSection gives it; the others are single steps
// (its children, one element, a table, a piece of text) without the clean-up.
std::string markdownChildren(const Node* node);
std::string childrenMD(const Node* node);
std::string renderMD(const Node* node);
std::string tableMD(const Node* node);
std::string inlineText(std::string_view text);
std::string escaped(std::string_view text);

// Blank-line and trailing-space clean-up of rendered Markdown, leaving code
// blocks byte for byte; trims the text first and last (cleanup.cpp).
void cleanUp(std::string& markdown);

// White space (the Unicode White_Space set) in UTF-8.
using support::unicode::trim;
using support::unicode::whiteSpaceAt;
using support::unicode::whiteSpaceBefore;

}  // namespace vesk::read
