// The HTML5 tree and token stream, built by the WHATWG parser of MyHTML and
// copied into our own nodes. Nothing outside html.cpp sees the library.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace support::html {

enum class Kind { Document, Element, Text, Comment, Doctype };

struct Attribute {
  std::string ns;     // empty, or a prefix such as "xlink" for foreign attributes
  std::string key;    // lower case
  std::string value;  // character references decoded
};

struct Node {
  Kind kind = Kind::Document;
  // Element: tag name in lower case. Text and comment: their characters.
  // Doctype: the name in lower case.
  std::string data;
  // Empty for HTML elements; "svg" or "math" for foreign elements.
  std::string ns;
  // Elements: in source order, the first of duplicate keys kept.
  std::vector<Attribute> attributes;
  Node* parent = nullptr;
  Node* firstChild = nullptr;
  Node* lastChild = nullptr;
  Node* nextSibling = nullptr;

  bool isElement(std::string_view tag) const {
    return kind == Kind::Element && data == tag;
  }
};

// Owns every node of one parsed document.
struct Tree {
  std::deque<Node> nodes;
  Node* document = nullptr;
};

enum class TokenType { StartTag, SelfClosingTag, EndTag, Text, Comment, Doctype };

struct Token {
  TokenType type;
  std::string_view source;  // start and self-closing tags: "<" to ">"
  std::string_view name;    // tags: lower case
  // Tags: in source order, duplicates kept, keys lower case, values decoded.
  const std::vector<Attribute>* attributes;
};

struct Limits {
  size_t maxNodes;  // the tree builder stops after creating this many nodes
  size_t maxDepth;  // ... or a node deeper than this below the document
};

enum class Failure {
  None,
  TokenVisitor,  // the visitor failed; its Status is returned
  InvalidToken,  // the tokenizer stopped before the end of the input
  TreeNodes,     // the node budget was exceeded
  TreeDepth,     // the depth limit was exceeded
  Library,       // the library failed otherwise
};

struct ParseResult {
  Failure failure = Failure::None;
  Status visitorStatus;         // when failure == TokenVisitor
  std::unique_ptr<Tree> tree;   // when failure == None
};

// Parses a whole document with scripting on. Every token is passed to visit
// in source order as the tokenizer produces it; a failing visitor stops the
// parse.
ParseResult parse(std::string_view bytes,
                  const std::function<Status(const Token&)>& visit,
                  const Limits& limits);

}  // namespace support::html
