// The entries of the renderer: a section on a shared budget, and each
// function on a budget of its own.
#include <algorithm>

#include "read/markdown.h"
#include "read/read.h"
#include "support/memory.h"

namespace vesk::read {

support::Result<std::string> renderSection(const Node* node, RenderState& state,
                                           std::size_t sizeHint) {
  Writer out(state);
  out.text.reserve(std::min<std::uint64_t>(sizeHint, state.budget.remaining()));
  support::memory::preferHugePages(out.text);
  out.trimLeading = true;
  renderChildren(node, out);
  out.trimBack(0);
  if (state.budget.exhausted()) return support::fail("paper section too large to render");
  cleanUp(out.text);
  return std::move(out.text);
}

// The entries for the tests, each on a render state of its own.

std::string markdownChildren(const Node* node) {
  RenderState state;
  auto markdown = renderSection(node, state);
  return markdown ? std::move(markdown).value() : std::string();
}

namespace {
template <class Render>
std::string renderedAlone(const Render& render) {
  RenderState state;
  Writer out(state);
  render(out);
  return state.budget.exhausted() ? std::string() : std::move(out.text);
}
}  // namespace

std::string childrenMD(const Node* node) {
  return renderedAlone([&](Writer& out) { renderChildren(node, out); });
}

std::string renderMD(const Node* node) {
  return renderedAlone([&](Writer& out) { renderNode(node, out); });
}

std::string tableMD(const Node* node) {
  return renderedAlone([&](Writer& out) { renderTable(node, out); });
}

std::string inlineText(std::string_view text) {
  return renderedAlone([&](Writer& out) { putInlineText(text, out); });
}

std::string escaped(std::string_view text) {
  return renderedAlone([&](Writer& out) { out.putEscaped(text); });
}


}  // namespace vesk::read
