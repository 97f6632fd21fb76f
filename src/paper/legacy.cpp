// The rules of the legacy paper format: plain static HTML with its metadata
// in one JSON script element.
#include <algorithm>
#include <array>
#include <string_view>

#include "paper/rules.h"
#include "paper/vocabulary.h"
#include "support/text.h"
#include "support/unicode.h"

namespace paper {
namespace {


template <size_t N>
constexpr bool isSorted(const std::array<std::string_view, N>& list) {
  for (size_t i = 1; i < N; ++i) {
    if (!(list[i - 1] < list[i])) return false;
  }
  return true;
}
static_assert(isSorted(legacyElements) && isSorted(legacyAttributes) &&
              isSorted(metadataScriptAttributes) && isSorted(legacyHeadElements));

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

// Each rule of one element, in order. An unsupported element is one
// problem: its attributes are not looked at.
// standIn: the node whose place an unsupported element the tree builder made
// has taken (its own unsupported element is the same problem).
Status checkElement(const Node* node, const Node* metadataScript, Sink& sink, const Node*& standIn) {
  const std::string_view tag = node->data;
  if (tag == "script" && node != metadataScript) {
    if (Status s = sink.report(refuse(node, "executable scripts unsupported")); !s) return s;
  }
  if (!support::inSortedTable(legacyElements, tag)) {
    const Node* place = node;
    if (node->offset == Node::noOffset) {
      // At the tag that caused it, which is then not refused again.
      place = placedDescendant(node);
      if (place != nullptr && place == standIn) return Status();
      standIn = place;
    } else if (node == standIn) {
      return Status();
    }
    return sink.report(refuse(place, "unsupported legacy element"));
  }
  for (const html::Attribute& attribute : node->attributes()) {
    const std::string_view key = attribute.key;
    if (startsWithOn(key) || key == "style") {
      if (Status s = sink.report(support::failAt(placeOf(node, attribute), "unsafe legacy attribute")); !s) return s;
    } else if (!support::inSortedTable(legacyAttributes, key)) {
      if (Status s = sink.report(support::failAt(placeOf(node, attribute), "unsupported legacy attribute")); !s) {
        return s;
      }
    }
  }
  if (node == metadataScript) {
    for (const html::Attribute& attribute : node->attributes()) {
      // An attribute refused above is not refused again.
      if (startsWithOn(attribute.key) || attribute.key == "style" ||
          !support::inSortedTable(legacyAttributes, attribute.key)) {
        continue;
      }
      if (!support::inSortedTable(metadataScriptAttributes, attribute.key)) {
        if (Status s = sink.report(support::failAt(placeOf(node, attribute), "invalid metadata script attributes")); !s) {
          return s;
        }
      }
    }
  }
  if ((tag == "a" || tag == "img") && !insideSection(node)) {
    if (Status s = sink.report(refuse(node, "legacy reference outside disclosure sections")); !s) return s;
  }
  if (tag == "meta" && support::unicode::foldCase(attr(node, "http-equiv")) == "refresh") {
    if (Status s = sink.report(refuse(node, "http-equiv", "meta refresh unsupported")); !s) return s;
  }
  if (support::inSortedTable(legacyHeadElements, tag) && (node->parent == nullptr || !node->parent->isElement("head"))) {
    if (Status s = sink.report(refuse(node, "legacy head element outside head")); !s) return s;
  }
  if (tag == "link" && attr(node, "rel") != "stylesheet") {
    if (Status s = sink.report(refuse(node, "rel", "legacy link must be stylesheet")); !s) return s;
  }
  return Status();
}

}  // namespace

Status validateLegacy(const Node* root, const Node* metadataScript, Sink& sink) {
  const Node* standIn = nullptr;
  for (html::PreOrder walk(root); !walk.done();) {
    const Node* node = walk.node();
    if (node->kind == html::Kind::Element && node->foreign()) {
      walk.skipChildren();
      continue;
    }
    if (node->kind == html::Kind::Element) {
      if (Status s = checkElement(node, metadataScript, sink, standIn); !s) return s;
    }
    walk.next();
  }
  return Status();
}

}  // namespace paper
