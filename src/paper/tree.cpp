// Read-only helpers over the parsed tree. The recursive ones run only on
// trees whose depth Parse has already bounded.
#include <algorithm>
#include <string>
#include <string_view>

#include "paper/paper.h"
#include "paper/rules.h"
#include "support/byte_counter.h"
#include "support/byte_set.h"
#include "support/text.h"
#include "support/unicode.h"

namespace paper {
namespace {

using html::Kind;

// Elements whose text is left out of text and plain.
constexpr std::string_view hiddenElements[] = {"script", "style", "template"};

// Elements after which text adds a line feed.
constexpr std::string_view lineBreakElements[] = {"p",  "section", "h1", "h2", "h3", "h4", "h5",
                                                  "h6", "li",      "dt", "dd", "tr", "br"};

// Elements written as a single tag ending in "/>", with no children and no end tag.
constexpr std::string_view voidElements[] = {"area",   "base", "br",    "col",  "embed",
                                             "hr",     "img",  "input", "keygen", "link",
                                             "meta",   "param", "source", "track", "wbr"};

// Elements whose text children are serialised without escaping.
constexpr std::string_view rawTextElements[] = {"script",   "style",    "xmp",      "iframe",
                                                "noembed",  "noframes", "noscript", "plaintext"};

// Elements after whose start tag a leading line feed of the content is doubled.
constexpr std::string_view leadingNewlineElements[] = {"pre", "listing", "textarea"};

// The kind is tested first because data holds a tag name only on elements; a text node reading
// "script" must not match.
bool isElementAmong(const Node* node, auto& list) {
  return node->kind == Kind::Element && support::inTable(list, node->data);
}

// The line feed is added by the parent's loop, so the node the walk starts from gets none: a p
// holding "a" gives "a" by itself but "a\n" as a child. Starting from a hidden element gives
// nothing.
template <class Out>
void textInto(const Node* node, Out& out) {
  if (node->kind == Kind::Text) {
    out += node->data;
    return;
  }
  if (isElementAmong(node, hiddenElements)) return;
  for (const Node* child = node->firstChild; child; child = child->nextSibling) {
    textInto(child, out);
    if (isElementAmong(child, lineBreakElements)) out += '\n';
  }
}

// Unlike textInto, this neither skips hidden elements nor adds line feeds, so it also yields the
// content of a script. Comments add nothing, since only Text nodes append their data.
void literalInto(const Node* node, std::string& out) {
  if (node->kind == Kind::Text) {
    out += node->data;
    return;
  }
  for (const Node* child = node->firstChild; child; child = child->nextSibling) {
    literalInto(child, out);
  }
}

// The replacement of a character that text and attribute values escape;
// empty for every other byte.
constexpr std::string_view escapeOf(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '\'': return "&#39;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&#34;";
    case '\r': return "&#13;";
    default: return {};
  }
}

// The bytes escapeOf replaces.
using EscapedBytes = support::AnyOf<'&', '\'', '<', '>', '"', '\r'>;
// The six bytes are listed twice, in escapeOf and in EscapedBytes; a change to one alone stops the
// build here. The comparison is true exactly when the two disagree on a byte.
static_assert([] {
  for (int c = 0; c < 256; ++c) {
    if (EscapedBytes::contains(static_cast<unsigned char>(c)) == escapeOf(static_cast<char>(c)).empty()) return false;
  }
  return true;
}());

// Copies the runs between escaped bytes whole. For "a<b" it appends "a", then "&lt;", sets start
// to 2, and the last append adds "b".
template <class Out>
void escapeInto(std::string_view text, Out& out) {
  size_t start = 0;
  for (size_t i = EscapedBytes::find(text, 0); i < text.size(); i = EscapedBytes::find(text, start)) {
    out.append(text.substr(start, i - start));
    out += escapeOf(text[i]);
    start = i + 1;
  }
  out.append(text.substr(start));
}

// A '>' is escaped only at the start or after '!' or '-', where it could close the comment:
// "a-->b" becomes "a--&gt;b", while "a>b" stays. '&' is escaped as well, so a "&gt;" already in
// the data comes out as "&amp;gt;" and remains distinct.
template <class Out>
void commentInto(std::string_view text, Out& out) {
  out += "<!--";
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    std::string_view escaped;
    if (c == '&') {
      escaped = "&amp;";
    } else if (c == '>' && (i == 0 || text[i - 1] == '!' || text[i - 1] == '-')) {
      escaped = "&gt;";
    } else {
      continue;
    }
    out.append(text.substr(start, i - start));
    out += escaped;
    start = i + 1;
  }
  out.append(text.substr(start));
  out += "-->";
}

// Declared ahead because childrenInto and serialiseInto call each other.
template <class Out>
void serialiseInto(const Node* node, Out& out);

template <class Out>
void childrenInto(const Node* node, Out& out) {
  for (const Node* child = node->firstChild; child; child = child->nextSibling) {
    serialiseInto(child, out);
  }
}

template <class Out>
void serialiseInto(const Node* node, Out& out) {
  switch (node->kind) {
    case Kind::Document:
      childrenInto(node, out);
      return;
    case Kind::Doctype:
      out += "<!DOCTYPE ";
      out += node->data;
      out += '>';
      return;
    case Kind::Comment:
      commentInto(node->data, out);
      return;
    case Kind::Text:
      // HTML parsers do not decode character references in a script or style, so escaping "a<b"
      // there would change the content. A text node without a parent is escaped.
      if (node->parent && isElementAmong(node->parent, rawTextElements)) {
        out += node->data;
      } else {
        escapeInto(node->data, out);
      }
      return;
    case Kind::Element:
      break;
  }
  out += '<';
  out += node->data;
  for (const html::Attribute& a : node->attributes()) {
    out += ' ';
    if (!a.ns.empty()) {
      out += a.ns;
      out += ':';
    }
    out += a.key;
    out += "=\"";
    escapeInto(a.value, out);
    out += '"';
  }
  // Returning here also drops any children a void element has in the tree.
  if (support::inTable(voidElements, node->data)) {
    out += "/>";
    return;
  }
  out += '>';
  // HTML parsers drop one line feed directly after these start tags, so the content "\nx" is
  // written as "\n\nx" to survive being parsed again. The empty() test must come before front().
  if (support::inTable(leadingNewlineElements, node->data) && node->firstChild &&
      node->firstChild->kind == Kind::Text && !node->firstChild->data.empty() &&
      node->firstChild->data.front() == '\n') {
    out += '\n';
  }
  childrenInto(node, out);
  out += "</";
  out += node->data;
  out += '>';
}

}  // namespace

// The result is a view, not a copy. A missing attribute and an empty value both give an empty
// view; has tells them apart. The namespace is not compared, and the first matching key wins.
std::string_view attr(const Node* node, std::string_view key) {
  for (const html::Attribute& a : node->attributes()) {
    if (a.key == key) return a.value;
  }
  return {};
}

bool has(const Node* node, std::string_view key) {
  for (const html::Attribute& a : node->attributes()) {
    if (a.key == key) return true;
  }
  return false;
}

std::vector<const Node*> elements(const Node* node) {
  std::vector<const Node*> out;
  for (const Node* child = node->firstChild; child; child = child->nextSibling) {
    if (child->kind == Kind::Element) out.push_back(child);
  }
  return out;
}

std::string text(const Node* node) {
  return support::writtenOnce([node](auto& out) { textInto(node, out); });
}

// The line feeds from textInto matter here: without them neighbouring paragraphs "a" and "b" would
// run together as "ab".
std::string plain(const Node* node) {
  std::string out = text(node);
  support::unicode::collapseInPlace(out);
  return out;
}

// Skips the same elements as textInto but stops at the first text that is not blank, without
// building a string. The loop header has no step because each turn chooses between skipChildren
// and next.
bool hasVisibleText(const Node* node) {
  for (html::PreOrder walk(node); !walk.done();) {
    const Node* at = walk.node();
    if (at->kind == Kind::Text && !support::unicode::isBlank(at->data)) return true;
    if (isElementAmong(at, hiddenElements)) {
      walk.skipChildren();
    } else {
      walk.next();
    }
  }
  return false;
}

std::string literal(const Node* node) {
  std::string out;
  literalInto(node, out);
  return out;
}

// Checking the direct children is enough, as text nodes are then all that literal meets. A comment
// is refused too.
Result<std::string> onlyText(const Node* node) {
  for (const Node* child = node->firstChild; child; child = child->nextSibling) {
    if (child->kind != Kind::Text) return refuse(child, "metadata values must contain text only");
  }
  std::string all = literal(node);
  std::string_view trimmed = support::unicode::trim(all);
  if (trimmed.empty()) return refuse(node, "metadata values must not be empty");
  // trimmed points into the local string all, so it has to be copied before returning.
  return std::string(trimmed);
}

std::string inner(const Node* node) {
  return support::writtenOnce([node](auto& out) { childrenInto(node, out); });
}

// A null node is accepted, which lets the other overloads pass theirs on unchecked.
support::Place placeOf(const Node* node) {
  if (node == nullptr || node->offset == Node::noOffset) return {};
  return {node->offset};
}

support::Place placeOf(const Node* node, const html::Attribute& attribute) {
  support::Place place = placeOf(node);
  if (place.known() && attribute.offset != html::Attribute::noOffset) place.attribute = attribute.offset;
  return place;
}

support::Error refuse(const Node* node, std::string message) {
  return support::failAt(placeOf(node), std::move(message));
}

// Falls back to the element's own place when the attribute is absent, so an error about a missing
// attribute still points somewhere useful.
support::Place placeOf(const Node* node, std::string_view key) {
  if (node != nullptr) {
    for (const auto& attribute : node->attributes()) {
      if (attribute.key == key) return placeOf(node, attribute);
    }
  }
  return placeOf(node);
}

support::Error refuse(const Node* node, std::string_view key, std::string message) {
  return support::failAt(placeOf(node, key), std::move(message));
}

support::Place visibleTextPlace(const Node* text, const Sink& sink) {
  support::Place place = placeOf(text);
  if (!place.known()) return place;
  const auto& starts = sink.visibleStarts;
  // visibleStarts must be sorted by its first member. Pairing the offset with 0 finds the earliest
  // entry for that offset.
  auto found = std::lower_bound(starts.begin(), starts.end(), std::pair<size_t, size_t>(place.offset, 0));
  if (found != starts.end() && found->first == place.offset) return {found->second};
  // Without a carriage return the leading white space is in the tree as
  // written.
  std::string_view data = text->data;
  // next runs ahead of at, which follows only once the character proves to be white space. With
  // offset 100 and data "\n  Hi" the place is 103; text that is all white space keeps its own
  // start.
  size_t at = 0;
  while (at < data.size()) {
    size_t next = at;
    if (!support::unicode::isWhiteSpace(support::unicode::next(data, next))) break;
    at = next;
  }
  return at < data.size() ? support::Place{place.offset + at} : place;
}

ScriptPlaces::ScriptPlaces(std::string_view input, const Node* text) : start_(placeOf(text)) {
  // The range test must precede substr, which throws when the start lies past the end of input.
  if (!start_.known() || start_.offset > input.size()) return;
  source_ = input.substr(start_.offset);
  size_ = text->data.size();
}

// Maps an offset in the parsed text to one in the source, where a carriage return and line feed
// pair takes two bytes but counts as one character. For the source "a\r\nb", offset 2 gives start_
// plus 3.
support::Place ScriptPlaces::place(std::size_t offset) {
  if (!start_.known()) return start_;
  offset = std::min(offset, size_);
  // read_ and at_ persist between calls, so ascending offsets share one pass; a smaller offset
  // starts again from the beginning.
  if (offset < read_) read_ = at_ = 0;
  for (; read_ < offset && at_ < source_.size(); ++read_) {
    at_ += support::lineBreakAt(source_, at_) == support::LineBreak::FirstOfPair ? std::size_t{2} : std::size_t{1};
  }
  // Without the source (a tree whose input is gone), one byte a character.
  return {start_.offset + at_ + (offset - read_)};
}

// The offset counts from the start of the script's text, not of input. For many offsets into one
// text, a single ScriptPlaces avoids rescanning.
support::Place scriptPlace(std::string_view input, const Node* text, const support::Place& offset) {
  ScriptPlaces places(input, text);
  return offset.known() ? places.place(offset.offset) : placeOf(text);
}

const Node* placedDescendant(const Node* node) {
  for (html::PreOrder walk(node); !walk.done(); walk.next()) {
    if (walk.node()->offset != Node::noOffset) return walk.node();
  }
  return nullptr;
}

// An element without a direct text child is returned itself, so the result is null only for a null
// node.
const Node* textOf(const Node* node) {
  if (node == nullptr) return nullptr;
  for (const Node* child = node->firstChild; child; child = child->nextSibling) {
    if (child->kind == Kind::Text) return child;
  }
  return node;
}

// The first match in the walk wins; the callback keeps returning success afterwards, and found
// stops later ones replacing it. An empty name would match a meta that has no name attribute.
const Node* metaElement(const Node* root, std::string_view name) {
  const Node* found = nullptr;
  if (root == nullptr) return nullptr;
  (void)walk(root, [&](const Node* node) -> Status {
    if (!found && node->isElement("meta") && attr(node, "name") == name) found = node;
    return Status();
  });
  return found;
}

}  // namespace paper
