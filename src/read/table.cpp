// Markdown pipe tables: rows and cells collected from the whole subtree of a
// table, the first row as the header.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "read/markdown.h"

namespace vesk::read {
namespace {

using html::Kind;

// The children of a caption or cell, trimmed, in a buffer of their own.
std::string trimmedContent(const Node* node, RenderState& state) {
  Writer content(state);
  renderTrimmed(node, content);
  return std::move(content.text);
}

// A cell on one line: "|" escaped, line feeds as "<br>".
std::string cellLine(const Node* cell, RenderState& state) {
  std::string content = trimmedContent(cell, state);
  size_t extra = 0;
  for (char c : content) extra += c == '|' ? 1 : c == '\n' ? 3 : 0;
  if (extra == 0 || !state.budget.spend(extra)) return content;
  std::string line;
  line.reserve(content.size() + extra);
  size_t start = 0;  // first byte of content not yet copied
  for (size_t i = 0; i < content.size(); ++i) {
    if (content[i] != '|' && content[i] != '\n') continue;
    line.append(content, start, i - start);
    line.append(content[i] == '|' ? "\\|" : "<br>");
    start = i + 1;
  }
  line.append(content, start);
  return line;
}

using Row = std::vector<const std::string*>;

void putRow(const Row& cells, size_t width, Writer& out) {
  out.put("| ");
  for (size_t i = 0; i < width && !out.budget().exhausted(); ++i) {
    if (i > 0) out.put(" | ");
    if (i < cells.size()) out.put(*cells[i]);
  }
  out.put(" |\n");
}

}  // namespace

void renderTable(const Node* table, Writer& out) {
  RenderState& state = out.state();
  RenderBudget& budget = state.budget;
  CellCache::OpenTable open(state.cells);
  const std::string* caption = nullptr;
  std::vector<Row> rows;

  // Pre-order walk of the whole subtree, hidden parts and nested tables
  // included, without recursion.
  for (html::PreOrder walk(table); !walk.done(); walk.next()) {
    const Node* node = walk.node();
    if (!budget.spend(1)) return;
    if (node->isHtmlElement("caption")) {
      caption = &state.cells.cachedCell(node, [&](const Node* n) { return trimmedContent(n, state); });
    } else if (node->isHtmlElement("tr")) {
      Row& row = rows.emplace_back();
      for (const Node* cell = node->firstChild; cell; cell = cell->nextSibling) {
        if (cell->isHtmlElement("td") || cell->isHtmlElement("th")) {
          row.push_back(&state.cells.cachedCell(cell, [&](const Node* n) { return cellLine(n, state); }));
        }
      }
    }
    if (budget.exhausted()) return;
  }

  if (rows.empty()) {
    renderChildren(table, out);
    return;
  }
  size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.size());

  // Short rows are padded to the widest one, so a wide header over many
  // empty rows writes far more than the cells hold: refuse before writing.
  const std::uint64_t padding = width == 0 ? 0 : 3 * (width - 1);
  const bool captioned = caption && !caption->empty();
  std::uint64_t size = 2 + (captioned ? caption->size() + 2 : 0) + 1;
  size += (rows.size() + 1) * (5 + padding) + 3 * width;
  for (const auto& row : rows) {
    for (const std::string* cell : row) size += cell->size();
  }
  if (!budget.requireRoom(size)) return;

  out.put("\n\n");
  if (captioned) {
    out.put(*caption);
    out.put("\n\n");
  }
  const std::string dashes = "---";
  const Row separator(width, &dashes);
  for (size_t i = 0; i < rows.size() && !budget.exhausted(); ++i) {
    putRow(rows[i], width, out);
    if (i == 0) putRow(separator, width, out);
  }
  out.put('\n');
}

}  // namespace vesk::read
