// The HTML5 token stream and tree of a document: one parse gives both, built
// by the WHATWG tokenizer and tree builder of MyHTML (scripting on) and copied
// into the plain nodes below. Nothing outside html.cpp sees the library.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "support/result.h"

namespace support::html {

enum class Kind { Document, Element, Text, Comment, Doctype };

// One attribute of an element or of a tag token. The views point into the
// Tree that owns the element (or, for a token, into the parser's memory).
struct Attribute {
  std::string_view ns;     // empty, or a prefix such as "xlink" for foreign attributes
  std::string_view key;    // lower case
  std::string_view value;  // character references decoded
};

// A node of the tree. The links are raw pointers into the owning Tree, and
// the strings are views into its storage; a template element's contents are
// its children; a doctype node exists only where the tree builder accepted
// the doctype.
struct Node {
  Kind kind = Kind::Document;
  // Element: tag name in lower case. Text and comment: their characters.
  // Doctype: the name in lower case.
  std::string_view data;
  // Empty for HTML elements; "svg" or "math" for foreign elements.
  std::string_view ns;
  // Elements: in source order, the first of duplicate keys kept.
  std::span<const Attribute> attributes;
  Node* parent = nullptr;  // null only for the document node
  Node* firstChild = nullptr;
  Node* lastChild = nullptr;
  Node* nextSibling = nullptr;

  // Whether this is an element with this tag name (any namespace).
  bool isElement(std::string_view tag) const {
    return kind == Kind::Element && data == tag;
  }
};

// The document's compatibility mode, decided by its doctype. In quirks mode
// a table start tag does not close an open p element; limited quirks builds
// the same trees as no quirks.
enum class Mode { NoQuirks, Quirks, LimitedQuirks };

// Memory handed out in a few large blocks and released all at once. Blocks
// are taken uninitialised, so pages the arena never hands out are never
// touched.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Sets the size of the next block, for a caller that knows roughly how
  // much it will ask for.
  void expect(std::size_t bytes) { nextBlock_ = std::max(bytes, minimumBlock); }
  // Storage for size bytes aligned to align (a power of two, at most that of
  // max_align_t).
  void* allocate(std::size_t size, std::size_t align);
  template <class T>
  T* allocateArray(std::size_t count) {
    static_assert(std::is_trivially_destructible_v<T>);
    if (count == 0) return nullptr;
    return static_cast<T*>(allocate(sizeof(T) * count, alignof(T)));
  }
  // Takes a buffer whose bytes are no longer needed; its storage serves the
  // following requests until it is used up. The buffer stays alive as long
  // as the arena.
  void adopt(std::string&& buffer);
  // A copy of s in the arena.
  std::string_view keep(std::string_view s);

 private:
  static constexpr std::size_t minimumBlock = std::size_t{1} << 16;
  static constexpr std::size_t maximumBlock = std::size_t{1} << 22;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::string> adopted_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t nextBlock_ = minimumBlock;
};

// Owns every node of one parsed document, their attributes and their
// strings; nodes never move, so pointers to them stay valid as long as the
// Tree.
struct Tree {
  Node* document = nullptr;
  Mode mode = Mode::NoQuirks;
  Arena arena;

  // A node built by hand (tests): its data and attributes are copied into
  // the tree, and it becomes the last child of parent when one is given.
  Node* add(Kind kind, std::string_view data, Node* parent = nullptr,
            const std::vector<Attribute>& attributes = {});
};

enum class TokenType { StartTag, SelfClosingTag, EndTag, Text, Comment, Doctype };

// A token as the tokenizer hands it over. Its views and attributes are valid
// only during the visit that receives it.
struct Token {
  TokenType type;
  std::string_view source;  // start and self-closing tags: "<" to ">"
  std::string_view name;    // tags: lower case
  // Tags: in source order, duplicates kept, keys lower case, values decoded.
  const std::vector<Attribute>* attributes;
};

// Bounds on the tree builder's work, checked as each node is inserted: the
// builder stops (the tokenizer goes on) once it has created more than
// maxNodes nodes or inserted a node more than maxDepth levels below the
// document. Nodes can move up after they are inserted, so a finished tree may
// be shallower than the deepest insertion; callers that limit the finished
// depth check it on the tree and pass a larger maxDepth here.
struct Limits {
  size_t maxNodes;
  size_t maxDepth;
};

enum class Failure {
  None,
  TokenVisitor,  // the visitor failed; its Status is returned
  InvalidToken,  // the tokenizer stopped before the end of the input
  TreeNodes,     // the builder created more than maxNodes nodes
  TreeDepth,     // the builder inserted a node deeper than maxDepth
  Library,       // the library could not be set up
};

// The outcome of parse. A visitor failure is reported before a tokenizer
// stop, and both before the builder's limits (whichever stopped it first).
struct ParseResult {
  Failure failure = Failure::None;
  Status visitorStatus;         // when failure == TokenVisitor
  std::unique_ptr<Tree> tree;   // when failure == None
};

// Parses a whole document with scripting on, in the compatibility mode its
// doctype selects. Every token is passed to visit in source order as the
// tokenizer produces it (end of input is not a token); a failing visitor
// stops the parse at once and its Status is returned. The tree is returned
// only when the whole input was tokenized and built within the limits;
// nothing of the library is kept once parse returns, and the library's memory
// is released before parse returns.
ParseResult parse(std::string_view bytes,
                  const std::function<Status(const Token&)>& visit,
                  const Limits& limits);

// The same, taking the bytes: once the library has read them, their storage
// holds the strings of the returned tree, so that copying the tree out of the
// library needs little fresh memory. The bytes are gone when parse returns.
ParseResult parse(std::string&& bytes,
                  const std::function<Status(const Token&)>& visit,
                  const Limits& limits);

}  // namespace support::html
