// Markdown pipe tables: rows and cells collected from the whole subtree of a
// table, the first row as the header.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "read/markdown.h"

namespace vesk::read {
namespace {

using support::html::Kind;

bool isHtmlElement(const Node* node, std::string_view tag) {
  return node->kind == Kind::Element && node->ns.empty() && node->data == tag;
}

// The children of a caption or cell, trimmed, in a buffer of their own.
std::string trimmedContent(const Node* node, Budget& budget) {
  Writer content(budget);
  renderTrimmed(node, content);
  return std::move(content.text);
}

// A cell on one line: "|" escaped, line feeds as "<br>".
std::string cellText(const Node* cell, Budget& budget) {
  std::string content = trimmedContent(cell, budget);
  size_t extra = 0;
  for (char c : content) extra += c == '|' ? 1 : c == '\n' ? 3 : 0;
  if (extra == 0 || !budget.spend(extra)) return content;
  std::string line(content.size() + extra, '\0');
  char* out = line.data();
  for (char c : content) {
    if (c == '|') {
      *out++ = '\\';
      *out++ = '|';
    } else if (c == '\n') {
      std::memcpy(out, "<br>", 4);
      out += 4;
    } else {
      *out++ = c;
    }
  }
  return line;
}

void putRow(const std::vector<std::string>& cells, size_t width, Writer& out) {
  out.put("| ");
  for (size_t i = 0; i < width && !out.budget().exhausted; ++i) {
    if (i > 0) out.put(" | ");
    if (i < cells.size()) out.put(cells[i]);
  }
  out.put(" |\n");
}

}  // namespace

void renderTable(const Node* table, Writer& out) {
  Budget& budget = out.budget();
  std::string caption;
  std::vector<std::vector<std::string>> rows;

  // Pre-order walk of the whole subtree, hidden parts and nested tables
  // included, without recursion.
  const Node* node = table;
  while (node) {
    if (!budget.spend(1)) return;
    if (isHtmlElement(node, "caption")) {
      caption = trimmedContent(node, budget);
    } else if (isHtmlElement(node, "tr")) {
      std::vector<std::string>& row = rows.emplace_back();
      for (const Node* cell = node->firstChild; cell; cell = cell->nextSibling) {
        if (isHtmlElement(cell, "td") || isHtmlElement(cell, "th")) {
          row.push_back(cellText(cell, budget));
        }
      }
    }
    if (budget.exhausted) return;
    if (node->firstChild) {
      node = node->firstChild;
      continue;
    }
    while (node != table && !node->nextSibling) node = node->parent;
    node = node == table ? nullptr : node->nextSibling;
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
  std::uint64_t size = 2 + (caption.empty() ? 0 : caption.size() + 2) + 1;
  size += (rows.size() + 1) * (5 + padding) + 3 * width;
  for (const auto& row : rows) {
    for (const std::string& cell : row) size += cell.size();
  }
  if (!budget.allows(size)) return;

  out.put("\n\n");
  if (!caption.empty()) {
    out.put(caption);
    out.put("\n\n");
  }
  const std::vector<std::string> separator(width, "---");
  for (size_t i = 0; i < rows.size() && !budget.exhausted; ++i) {
    putRow(rows[i], width, out);
    if (i == 0) putRow(separator, width, out);
  }
  out.put('\n');
}

}  // namespace vesk::read
