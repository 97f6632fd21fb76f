// The output buffer of the Markdown renderer and the work budget it runs on;
// internal to the read package.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vesk::read {

// The work budget of one Read: 256 MiB, eight times the largest paper.
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr std::uint64_t renderBudget = std::uint64_t{1} << 28;
#else
// Fuzz builds run each input through several Reads under sanitizers, many
// times slower; an input that uses the whole budget must still finish within
// the fuzzer's time limit. The checks on the budget are the same.
inline constexpr std::uint64_t renderBudget = std::uint64_t{1} << 20;
#endif

// Units of work (bytes written, nodes visited) left to one render, and the
// table cells it has rendered so far.
struct Budget {
  std::uint64_t remaining = renderBudget;
  bool exhausted = false;

  // The finished text of each cell of the tables being rendered, by cell
  // node. The rows of a table nested in a cell are collected again by every
  // enclosing table; with this, each cell is rendered once however deep its
  // table sits, and its text is shared by every row that holds it. Kept
  // while a table is open (openTables > 0), emptied when the outermost one
  // is written. The texts do not move while the map grows.
  std::unordered_map<const void*, std::string> cells;
  std::size_t openTables = 0;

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
// written, and that starts every line inside list items and blockquotes with
// their indentation.
//
// Indentation is written once per line, when the line gets its first byte:
// a line feed only leaves the indentation owed, so a line feed that ends a
// block (and is trimmed away with it) never gets any. Every byte written,
// indentation included, is taken from the budget; once it runs out nothing
// more is written.
class Writer {
 public:
  explicit Writer(Budget& budget) : budget_(budget) {}

  // Appends a piece; while trimLeading is set, white space at its front is
  // dropped, and the first other character clears trimLeading.
  void put(std::string_view piece);
  void put(char c) { put(std::string_view(&c, 1)); }
  // Appends text with escaped() applied.
  void putEscaped(std::string_view text);
  // Removes white space at the end of the buffer, but nothing before mark,
  // together with the indentation of the lines it removes. Call it before
  // popIndent of the block that wrote them.
  void trimBack(std::size_t mark);

  // Lines begun from here to the matching popIndent start with indent, after
  // the indentation of the enclosing blocks.
  void pushIndent(std::string_view indent);
  void popIndent();
  // Writes the indentation owed to the line just begun; for code that appends
  // to text directly. False when the budget ran out.
  bool settleIndent();

  Budget& budget() { return budget_; }
  std::string text;
  bool trimLeading = false;

 private:
  // Appends a piece that holds line feeds, indenting the lines they begin.
  void putLines(std::string_view piece);

  Budget& budget_;
  std::string indent_;                // every open block's indent, outermost first
  std::vector<std::size_t> indentEnds_;  // the length of indent_ before each push
  std::size_t owed_ = 0;              // bytes of indent_ owed after the last line feed
};

}  // namespace vesk::read
