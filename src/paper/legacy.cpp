// The rules of the legacy paper format: plain static HTML with its metadata
// in one JSON script element.
#include <algorithm>
#include <array>
#include <string_view>

#include "paper/rules.h"
#include "support/text.h"
#include "support/unicode.h"

namespace paper {
namespace {


// Sorted, so that lookups can binary-search.
constexpr std::array<std::string_view, 54> allowedElements = {
    "a",       "article", "b",      "blockquote", "body",   "br",     "caption",
    "code",    "dd",      "details", "div",       "dl",     "dt",     "em",
    "figcaption", "figure", "h1",   "h2",         "h3",     "h4",     "h5",
    "h6",      "head",    "header", "hr",         "html",   "i",      "img",
    "li",      "link",    "main",   "meta",       "ol",     "p",      "pre",
    "s",       "script",  "section", "small",     "span",   "strong", "sub",
    "summary", "sup",     "table",  "tbody",      "td",     "tfoot",  "th",
    "thead",   "time",    "title",  "tr",         "ul",
};

constexpr std::array<std::string_view, 25> allowedAttributes = {
    "alt",     "charset",     "class",  "colspan",      "content",
    "data-cite", "data-section", "data-sha256", "datetime", "dir",
    "height",  "href",        "http-equiv", "id",       "lang",
    "name",    "open",        "rel",    "rowspan",      "scope",
    "src",     "start",       "title",  "type",         "width",
};

constexpr std::array<std::string_view, 2> metadataScriptAttributes = {"id", "type"};

// Elements that belong in the head only.
constexpr std::array<std::string_view, 3> headElements = {"link", "meta", "title"};

template <size_t N>
constexpr bool isSorted(const std::array<std::string_view, N>& list) {
  for (size_t i = 1; i < N; ++i) {
    if (!(list[i - 1] < list[i])) return false;
  }
  return true;
}
static_assert(isSorted(allowedElements) && isSorted(allowedAttributes) &&
              isSorted(metadataScriptAttributes) && isSorted(headElements));

bool startsWithOn(std::string_view key) {
  return key.size() >= 2 && (key[0] == 'o' || key[0] == 'O') && (key[1] == 'n' || key[1] == 'N');
}

bool insideSection(const Node* node) {
  for (const Node* up = node->parent; up != nullptr; up = up->parent) {
    if (up->kind == html::Kind::Element && !attr(up, "data-section").empty()) {
      return true;
    }
  }
  return false;
}

Status checkElement(const Node* node, const Node* metadataScript) {
  const std::string_view tag = node->data;
  if (tag == "script" && node != metadataScript) return refuse(node, "executable scripts unsupported");
  if (!support::inSortedTable(allowedElements, tag)) return refuse(node, "unsupported legacy element");
  for (const html::Attribute& attribute : node->attributes) {
    const std::string_view key = attribute.key;
    if (startsWithOn(key) || key == "style") return refuse(node, key, "unsafe legacy attribute");
    if (!support::inSortedTable(allowedAttributes, key)) return refuse(node, key, "unsupported legacy attribute");
  }
  if (node == metadataScript) {
    for (const html::Attribute& attribute : node->attributes) {
      if (!support::inSortedTable(metadataScriptAttributes, attribute.key)) {
        return refuse(node, attribute.key, "invalid metadata script attributes");
      }
    }
  }
  if ((tag == "a" || tag == "img") && !insideSection(node)) {
    return refuse(node, "legacy reference outside disclosure sections");
  }
  if (tag == "meta" && support::unicode::foldCase(attr(node, "http-equiv")) == "refresh") {
    return refuse(node, "http-equiv", "meta refresh unsupported");
  }
  if (support::inSortedTable(headElements, tag) && (node->parent == nullptr || !node->parent->isElement("head"))) {
    return refuse(node, "legacy head element outside head");
  }
  if (tag == "link" && attr(node, "rel") != "stylesheet") {
    return refuse(node, "rel", "legacy link must be stylesheet");
  }
  return Status();
}

}  // namespace

std::function<Status(const Node*)> validateLegacy(const Node* metadataScript) {
  return [metadataScript](const Node* node) -> Status {
    if (node->kind != html::Kind::Element) return Status();
    return checkElement(node, metadataScript);
  };
}

}  // namespace paper
