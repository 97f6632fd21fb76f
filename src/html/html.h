// The HTML5 token stream and tree of a document: one parse gives both, built
// by the WHATWG tokenizer and tree builder of MyHTML (scripting on), with text
// and attribute values read from their source as the HTML standard reads
// them (html_references.h), and copied into the plain nodes below. Nothing
// outside html.cpp sees the library.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "html/arena.h"
#include "support/result.h"

namespace html {

enum class Kind : std::uint8_t { Document, Element, Text, Comment, Doctype };

// The namespace of an element: HTML, or one of the two foreign ones.
enum class Namespace : std::uint8_t { Html, Svg, MathML };

// The prefix a tree dump writes before a foreign element's name: empty for
// HTML, "svg" or "math".
std::string_view namespaceName(Namespace ns);

// One attribute of an element or of a tag token. The views point into the
// Tree that owns the element (or, for a token, into the parser's memory).
struct Attribute {
  static constexpr std::uint32_t noOffset = UINT32_MAX;

  std::string_view ns;     // empty, or a prefix such as "xlink" for foreign attributes
  std::string_view key;    // lower case
  std::string_view value;  // character references decoded
  // Where the attribute's name begins in the input, as the tokenizer read
  // it (a name is at least one character, and may begin with "=", a quote
  // or "<"). The clones the tree builder makes of an element carry the
  // offsets of the tag they copy. noOffset for an attribute the tree builder
  // moved onto an element from a later tag of the same name (a second html
  // or body start tag), and for attributes built by hand.
  std::uint32_t offset = noOffset;
};

// A node of the tree. The links are raw pointers into the owning Tree, and
// the strings are views into its storage; a template element's contents are
// its children; a doctype node exists only where the tree builder accepted
// the doctype. A large paper has a few hundred thousand nodes, copied while
// the library's own tree is still held, so the node is kept small: the
// attributes, which most nodes lack, are one pointer away, and a node links
// only to its parent, its first child and its next sibling.
struct Node {
  static constexpr std::uint32_t noOffset = UINT32_MAX;

  Kind kind = Kind::Document;
  Namespace ns = Namespace::Html;  // elements; Html for every other node
  // Where the node's token begins in the input: an element's start tag at
  // its "<", a text's first character, a comment's "<!--". noOffset for the
  // document and for a node the tree builder made without a token of its
  // own (an implied element). Inputs are far below 4 GiB.
  std::uint32_t offset = noOffset;
  // Element: tag name in lower case. Text and comment: their characters.
  // Doctype: the name in lower case.
  std::string_view data;
  // Null, or the element's attributes as the Tree keeps them.
  const std::span<const Attribute>* attributeList = nullptr;
  Node* parent = nullptr;  // null only for the document node
  Node* firstChild = nullptr;
  Node* nextSibling = nullptr;

  // Elements: in source order, the first of duplicate keys kept.
  std::span<const Attribute> attributes() const {
    return attributeList ? *attributeList : std::span<const Attribute>();
  }
  // Whether this is an element of a foreign namespace (svg or math).
  bool foreign() const { return ns != Namespace::Html; }
  // Whether this is an element with this tag name (any namespace).
  bool isElement(std::string_view tag) const {
    return kind == Kind::Element && data == tag;
  }
  // Whether this is an HTML element (no foreign namespace) with this tag name.
  bool isHtmlElement(std::string_view tag) const {
    return kind == Kind::Element && ns == Namespace::Html && data == tag;
  }
};
static_assert(sizeof(void*) != 8 || sizeof(Node) == 56, "a node's size is part of a large paper's peak memory");

// How PreOrder finds a node's relatives; the default serves Node.
template <class N>
struct NodeLinks {
  static N* firstChild(N* n) { return n->firstChild; }
  static N* nextSibling(N* n) { return n->nextSibling; }
  static N* parent(N* n) { return n->parent; }
};

// A walk over the subtree below root in pre-order (a node before its
// children, children in order), without recursion:
//   for (PreOrder walk(root); !walk.done(); walk.next()) use(walk.node());
template <class N, class Links = NodeLinks<N>>
class PreOrder {
 public:
  explicit PreOrder(N* root) : root_(root), node_(root) {}

  bool done() const { return node_ == nullptr; }
  N* node() const { return node_; }
  // Levels below root: 0 for root itself.
  size_t depth() const { return depth_; }

  // To the first child, or else to the node after this one's subtree.
  void next() {
    if (N* child = Links::firstChild(node_)) {
      node_ = child;
      ++depth_;
    } else {
      skipChildren();
    }
  }
  // To the node after this one's subtree, which is past the end when that
  // lies outside root's subtree.
  void skipChildren() {
    while (node_ != root_ && !Links::nextSibling(node_)) {
      node_ = Links::parent(node_);
      --depth_;
    }
    node_ = node_ == root_ ? nullptr : Links::nextSibling(node_);
  }

 private:
  N* root_;
  N* node_;
  size_t depth_ = 0;
};

// The document's compatibility mode, decided by its doctype. In quirks mode
// a table start tag does not close an open p element; limited quirks builds
// the same trees as no quirks.
enum class Mode { NoQuirks, Quirks, LimitedQuirks };

// The HTML library's memory that a parsed tree's strings still live in.
struct LibraryMemory;

// Owns every node of one parsed document, their attributes and their
// strings; nodes never move, so pointers to them stay valid as long as the
// Tree.
struct Tree {
  Node* document = nullptr;
  Mode mode = Mode::NoQuirks;
  // The bytes parse read, unchanged until settle.
  std::string input;
  html::Arena arena;
  // Held from parse to settle.
  std::shared_ptr<LibraryMemory> library;

  // Moves the strings of the tree, which parse leaves in the library's
  // memory, into the tree's own storage, and releases the library's memory
  // and the input: the input's storage takes the strings when they fit (the
  // bytes are gone then), fresh storage of their exact size otherwise.
  // Nothing changes for a tree that holds no library memory.
  void settle();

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
  // The whole input, which source and the value sources are views into.
  std::string_view input;
  // Start and self-closing tags: "<" to ">". Text read in the data or RCDATA
  // state: its source, character references undecoded (empty for other
  // text).
  std::string_view source;
  std::string_view name;    // tags: lower case
  // Tags: in source order, duplicates kept, keys lower case, values decoded.
  const std::vector<Attribute>* attributes;
  // Text and comments: their characters, as the tree builder takes them.
  std::string_view text;
  // Start and self-closing tags: the source of each attribute value (without
  // its quotes), in the order of attributes.
  const std::vector<std::string_view>* valueSources;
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
  support::Status visitorStatus;       // when failure == TokenVisitor
  // When failure == TreeDepth: where the token of the node inserted too deep
  // begins in the input, or SIZE_MAX when it has none.
  std::size_t depthOffset = SIZE_MAX;
  std::unique_ptr<Tree> tree;   // when failure == None; it holds the input
  std::string input;            // when failure != None: the input, unchanged
};

// Parses a whole document with scripting on, in the compatibility mode its
// doctype selects, taking its bytes. Every token is passed to visit in source
// order as the tokenizer produces it (end of input is not a token); a failing
// visitor stops the parse at once and its Status is returned. The tree is
// returned only when the whole input was tokenized and built within the
// limits. It holds the input, unchanged, and its strings still live in the
// library's memory, so that a caller can check the tree before it decides
// whether it needs the bytes any more: Tree::settle moves the strings into
// the input's storage and releases the library; dropping the tree releases
// both. A failed parse keeps nothing of the library and hands the input back
// in ParseResult::input.
ParseResult parse(std::string&& input,
                  const std::function<support::Status(const Token&)>& visit,
                  const Limits& limits);

// The same on a copy of input, settled, for a caller that keeps its bytes
// (tests, benchmarks, fuzz harnesses).
ParseResult parse(std::string_view input,
                  const std::function<support::Status(const Token&)>& visit,
                  const Limits& limits);

}  // namespace html
