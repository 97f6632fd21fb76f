// The element forms: which elements get Markdown syntax, which become blocks,
// and which are left out; lists, links and code.
#include <algorithm>
#include <array>

#include "read/markdown.h"
#include "support/integer.h"
#include "support/text.h"

namespace vesk::read {
namespace {

using html::Kind;

enum class Form {
  Block,       // two line feeds, the children trimmed, two line feeds
  Wrap,        // prefix, the children untrimmed, suffix
  Heading,     // two line feeds, prefix, the children trimmed, two line feeds
  Fixed,       // prefix only; the children are not rendered
  Blockquote,
  Pre,
  Code,
  List,
  Link,
  Image,
  Table,
};

struct ElementForm {
  std::string_view tag;
  Form form;
  std::string_view prefix = {};
  std::string_view suffix = {};
};

// Elements with a Markdown form of their own, sorted by tag for the binary
// search in formOf. Every other element contributes its content only.
constexpr ElementForm elementForms[] = {
    {"a", Form::Link},
    {"article", Form::Block},
    {"b", Form::Wrap, "**", "**"},
    {"blockquote", Form::Blockquote},
    {"br", Form::Fixed, "\n"},
    {"code", Form::Code},
    {"dd", Form::Block},
    {"details", Form::Block},
    {"div", Form::Block},
    {"dl", Form::Block},
    {"dt", Form::Block},
    {"em", Form::Wrap, "*", "*"},
    {"figcaption", Form::Block},
    {"figure", Form::Block},
    {"h1", Form::Heading, "# "},
    {"h2", Form::Heading, "## "},
    {"h3", Form::Heading, "### "},
    {"h4", Form::Heading, "#### "},
    {"h5", Form::Heading, "##### "},
    {"h6", Form::Heading, "###### "},
    {"header", Form::Block},
    {"hr", Form::Fixed, "\n\n---\n\n"},
    {"i", Form::Wrap, "*", "*"},
    {"img", Form::Image},
    {"main", Form::Block},
    {"ol", Form::List},
    {"p", Form::Block},
    {"pre", Form::Pre},
    {"section", Form::Block},
    {"strong", Form::Wrap, "**", "**"},
    {"sub", Form::Wrap, "_(", ")"},
    {"summary", Form::Block},
    {"sup", Form::Wrap, "^(", ")"},
    {"table", Form::Table},
    {"ul", Form::List},
};

constexpr bool sortedByTag() {
  for (size_t i = 1; i < std::size(elementForms); ++i) {
    if (!(elementForms[i - 1].tag < elementForms[i].tag)) return false;
  }
  return true;
}
static_assert(sortedByTag());

const ElementForm* formOf(const Node* element) {
  // Foreign (SVG, MathML) elements contribute their content only.
  if (element->foreign()) return nullptr;
  auto it = std::lower_bound(
      std::begin(elementForms), std::end(elementForms), element->data,
      [](const ElementForm& f, std::string_view tag) { return f.tag < tag; });
  if (it == std::end(elementForms) || it->tag != element->data) return nullptr;
  return it;
}

// Elements left out with everything below them.
constexpr std::string_view omittedTags[] = {"script", "style", "template", "head"};

// GCC's 128-bit integers; __extension__ marks them as the one extension
// used on purpose.
__extension__ using Int128 = __int128;
__extension__ using UInt128 = unsigned __int128;

// A list marker: start plus the item index, which can pass the 64-bit range
// at its ends, so it is counted in 128 bits; then ". ". Written into the
// end of buffer; the marker is returned.
std::string_view orderedMarker(Int128 number, std::array<char, 48>& buffer) {
  bool negative = number < 0;
  UInt128 magnitude =
      negative ? static_cast<UInt128>(0) - static_cast<UInt128>(number) : static_cast<UInt128>(number);
  size_t start = buffer.size();
  buffer[--start] = ' ';
  buffer[--start] = '.';
  do {
    buffer[--start] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) buffer[--start] = '-';
  return std::string_view(buffer.data() + start, buffer.size() - start);
}

// Enough spaces to indent under the longest marker.
constexpr std::string_view spaces = "                                                ";

// How putCode sets code: as a fenced block, or inline.
enum class CodeForm { Block, Inline };

void putCode(const Node* node, Writer& out, CodeForm form) {
  const bool block = form == CodeForm::Block;
  std::string code = paper::literal(node);
  const std::string fence =
      block || code.find('`') != std::string::npos ? codeFence(code) : std::string("`");
  if (block) {
    out.put("\n\n");
    out.put(fence);
    out.put('\n');
    out.put(code);
    out.put('\n');
    out.put(fence);
    out.put("\n\n");
  } else {
    out.put(fence);
    out.put(' ');
    out.put(code);
    out.put(' ');
    out.put(fence);
  }
}

void putList(const Node* node, Writer& out) {
  bool ordered = node->data == "ol";
  Int128 number = 1;
  if (ordered) {
    if (auto start = support::parseInteger(paper::attr(node, "start"))) number = *start;
  }
  out.put("\n\n");
  bool first = true;
  std::array<char, 48> buffer;
  std::string_view marker = "- ";
  for (const Node* item = node->firstChild; item; item = item->nextSibling) {
    if (!item->isHtmlElement("li")) continue;
    if (!out.budget().spend(1)) return;
    if (!first) out.put('\n');
    first = false;
    if (ordered) marker = orderedMarker(number++, buffer);
    out.put(marker);
    // Continuation lines sit under the item's text.
    out.pushIndent(spaces.substr(0, marker.size()));
    renderTrimmed(item, out);
    out.popIndent();
  }
  out.put("\n\n");
}

void putDestination(std::string_view href, Writer& out) {
  size_t start = 0;
  for (size_t i = 0; i < href.size(); ++i) {
    if (href[i] != '(' && href[i] != ')') continue;
    out.put(href.substr(start, i - start));
    out.put(href[i] == '(' ? "%28" : "%29");
    start = i + 1;
  }
  out.put(href.substr(start));
}

void putLink(const Node* node, Writer& out) {
  std::string_view href = paper::attr(node, "href");
  out.put('[');
  size_t mark = out.text.size();
  renderTrimmed(node, out);
  if (out.text.size() == mark) out.putEscaped(href);
  out.put("](");
  putDestination(href, out);
  out.put(')');
  std::string_view cite = paper::attr(node, "data-cite");
  if (!cite.empty()) {
    out.put(" {cite: ");
    out.put(cite);
    out.put('}');
  }
}

void putElement(const Node* node, Writer& out) {
  const ElementForm* form = formOf(node);
  if (!form) {
    renderChildren(node, out);
    return;
  }
  switch (form->form) {
    case Form::Block:
      out.put("\n\n");
      renderTrimmed(node, out);
      out.put("\n\n");
      return;
    case Form::Wrap:
      out.put(form->prefix);
      renderChildren(node, out);
      out.put(form->suffix);
      return;
    case Form::Heading:
      out.put("\n\n");
      out.put(form->prefix);
      renderTrimmed(node, out);
      out.put("\n\n");
      return;
    case Form::Fixed:
      out.put(form->prefix);
      return;
    case Form::Blockquote: {
      out.put("\n\n> ");
      out.pushIndent("> ");
      renderTrimmed(node, out);
      out.popIndent();
      out.put("\n\n");
      return;
    }
    case Form::Pre:
      putCode(node, out, CodeForm::Block);
      return;
    case Form::Code:
      putCode(node, out, CodeForm::Inline);
      return;
    case Form::List:
      putList(node, out);
      return;
    case Form::Link:
      putLink(node, out);
      return;
    case Form::Image:
      out.put("![");
      out.putEscaped(paper::attr(node, "alt"));
      out.put("](");
      out.put(paper::attr(node, "src"));
      out.put(')');
      return;
    case Form::Table:
      renderTable(node, out);
      return;
  }
}

}  // namespace

bool omitted(const Node* node) {
  if (node->kind == Kind::Comment) return true;
  if (node->kind != Kind::Element) return false;
  if (support::inTable(omittedTags, node->data)) {
    return true;
  }
  if (paper::has(node, "hidden")) return true;
  std::string_view ariaHidden = paper::attr(node, "aria-hidden");
  return ariaHidden.size() == 4 &&
         std::equal(ariaHidden.begin(), ariaHidden.end(), "true", [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
         });
}

void renderNode(const Node* node, Writer& out) {
  if (!out.budget().spend(1) || omitted(node)) return;
  switch (node->kind) {
    case Kind::Text:
      putInlineText(node->data, out);
      return;
    case Kind::Element:
      putElement(node, out);
      return;
    default:
      renderChildren(node, out);
      return;
  }
}

void renderChildren(const Node* node, Writer& out) {
  for (const Node* child = node->firstChild; child; child = child->nextSibling) {
    renderNode(child, out);
  }
}

void renderTrimmed(const Node* node, Writer& out) {
  bool outerTrimming = out.trimLeading;
  size_t mark = out.text.size();
  out.trimLeading = true;
  renderChildren(node, out);
  out.trimBack(mark);
  // Blocks that wrote nothing leave the enclosing block still trimming.
  out.trimLeading = outerTrimming && out.text.size() == mark;
}

}  // namespace vesk::read
