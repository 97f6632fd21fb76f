// Markdown rendering of a paper's HTML tree; internal to the read package.
//
// Every renderer appends into one output buffer passed down the tree, so a
// section is rendered in time linear in its size and each level's output is
// written once. Trimming the content of a block happens in place: leading white
// space is dropped as it is appended, trailing white space is cut off when the
// block ends.
//
// Some element combinations make the output grow faster than the input (a
// table nested in a table cell is rendered inside the cell and its rows are
// collected by the outer table as well, which doubles the output per nesting
// level), so every render runs on a work budget of bytes written plus nodes
// visited, and stops when the budget runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "paper/paper.h"
#include "support/result.h"

namespace vesk::read {

using paper::Node;

// The work budget of one Read: 256 MiB, eight times the largest paper.
inline constexpr std::uint64_t renderBudget = std::uint64_t{1} << 28;

struct Budget {
  std::uint64_t remaining = renderBudget;
  bool exhausted = false;

  // Takes units from the budget; false (for good) once it runs out.
  bool spend(std::uint64_t units) {
    if (exhausted || units > remaining) {
      exhausted = true;
      return false;
    }
    remaining -= units;
    return true;
  }

  // Whether units more would fit, without taking them; the budget runs out
  // (for good) when they would not.
  bool allows(std::uint64_t units) {
    if (exhausted || units > remaining) exhausted = true;
    return !exhausted;
  }
};

// An output buffer that can drop the leading white space of a block as it is
// written.
class Writer {
 public:
  explicit Writer(Budget& budget) : budget_(budget) {}

  // Appends a piece; while trimLeading is set, white space at its front is
  // dropped, and the first other character clears trimLeading.
  void put(std::string_view piece);
  void put(char c) { put(std::string_view(&c, 1)); }
  // Appends text with escaped() applied.
  void putEscaped(std::string_view text);
  // Removes white space at the end of the buffer, but nothing before mark.
  void trimBack(std::size_t mark);
  // Inserts indent after every line feed from mark to the end.
  void indentLines(std::size_t mark, std::string_view indent);

  Budget& budget() { return budget_; }
  std::string text;
  bool trimLeading = false;

 private:
  Budget& budget_;
};

// renderMD and childrenMD into a writer.
void renderNode(const Node* node, Writer& out);
void renderChildren(const Node* node, Writer& out);
// tableMD into a writer (table.cpp).
void renderTable(const Node* node, Writer& out);
// The children of node, trimmed at both ends, appended to out.
void renderTrimmed(const Node* node, Writer& out);

// markdownChildren on a budget shared by the sections of one Read; fails when
// the budget runs out. sizeHint: the expected size of the Markdown, reserved
// up front so that a large section is not copied as its buffer grows.
support::Result<std::string> renderSection(const Node* node, Budget& budget,
                                           std::size_t sizeHint = 0);

// The functions of the renderer by their own names. Each renders on a budget
// of renderBudget and gives the empty string when that runs out.
std::string childrenMD(const Node* node);
std::string renderMD(const Node* node);
std::string tableMD(const Node* node);
bool omitted(const Node* node);
std::string inlineText(std::string_view text);
std::string escaped(std::string_view text);
std::string codeFence(std::string_view text);

// Blank-line and trailing-space clean-up of rendered Markdown, leaving code
// blocks byte for byte; trims the text first and last.
void cleanUp(std::string& markdown);

// White space (the Unicode White_Space set) in UTF-8.
// Length of the white-space character at the front of text, or 0.
std::size_t whiteSpaceAt(std::string_view text);
// Length of the white-space character at the end of text, or 0.
std::size_t whiteSpaceBefore(std::string_view text);
std::string_view trim(std::string_view text);

}  // namespace vesk::read
