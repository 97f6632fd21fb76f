// The output buffer of the Markdown renderer, the work budget it spends and
// the cell texts of open tables; internal to the read package.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace html {
struct Node;
}

namespace vesk::read {

// The units of work (bytes written plus nodes visited) of one Read: 256 Mi,
// eight times the largest paper.
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr std::uint64_t unitsPerRead = std::uint64_t{1} << 28;
#else
// Fuzz builds run each input through several Reads under sanitizers, many
// times slower; an input that uses the whole budget must still finish within
// the fuzzer's time limit. The checks on the budget are the same.
inline constexpr std::uint64_t unitsPerRead = std::uint64_t{1} << 20;
#endif

// The units of work left to a render. Once it runs out it stays out, and
// nothing more is written.
class RenderBudget {
 public:
  explicit RenderBudget(std::uint64_t units = unitsPerRead) : remaining_(units) {}

  // Takes units; false (for good) once the budget runs out.
  bool spend(std::uint64_t units) {
    if (exhausted_ || units > remaining_) {
      exhausted_ = true;
      return false;
    }
    remaining_ -= units;
    return true;
  }

  // For a writer that knows up front how much it will write: ends the
  // budget for good unless units more would fit, without taking them. False
  // when the budget has run out.
  bool requireRoom(std::uint64_t units) {
    if (exhausted_ || units > remaining_) exhausted_ = true;
    return !exhausted_;
  }

  std::uint64_t remaining() const { return remaining_; }
  bool exhausted() const { return exhausted_; }

 private:
  std::uint64_t remaining_;
  bool exhausted_ = false;
};

// The finished text of each cell and caption of the tables being rendered.
// The rows of a table nested in a cell are collected again by every
// enclosing table; with this, each cell is rendered once however deep its
// table sits, and its text is shared by every row that holds it. The texts
// are kept while a table is open and dropped when the outermost one closes;
// they do not move while the cache grows.
class CellCache {
 public:
  // Marks a table open for as long as it lives.
  class OpenTable {
   public:
    explicit OpenTable(CellCache& cache) : cache_(cache) { ++cache_.openTables_; }
    ~OpenTable() {
      if (--cache_.openTables_ == 0) cache_.texts_.clear();
    }
    OpenTable(const OpenTable&) = delete;
    OpenTable& operator=(const OpenTable&) = delete;

   private:
    CellCache& cache_;
  };

  // The text of node: render(node) on the first request, the same text after.
  template <class Render>
  const std::string& cachedCell(const html::Node* node, const Render& render) {
    auto found = texts_.find(node);
    if (found != texts_.end()) return found->second;
    std::string text = render(node);
    return texts_.emplace(node, std::move(text)).first->second;
  }

  // How many tables are open, and whether any text is kept; the tests check
  // that a render leaves none behind.
  std::size_t openTables() const { return openTables_; }
  bool empty() const { return texts_.empty(); }

 private:
  std::unordered_map<const html::Node*, std::string> texts_;
  std::size_t openTables_ = 0;
};

// What the writers of one render share: the work budget, and the cell texts
// of the tables open in it.
struct RenderState {
  explicit RenderState(std::uint64_t units = unitsPerRead) : budget(units) {}

  RenderBudget budget;
  CellCache cells;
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
  explicit Writer(RenderState& state) : state_(state) {}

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

  RenderBudget& budget() { return state_.budget; }
  CellCache& cells() { return state_.cells; }
  RenderState& state() { return state_; }
  std::string text;
  bool trimLeading = false;

 private:
  // Appends a piece that holds line feeds, indenting the lines they begin.
  void putLines(std::string_view piece);

  RenderState& state_;
  std::string indent_;                // every open block's indent, outermost first
  std::vector<std::size_t> indentEnds_;  // the length of indent_ before each push
  std::size_t owed_ = 0;              // bytes of indent_ owed after the last line feed
};

}  // namespace vesk::read
