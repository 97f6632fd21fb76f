// The adapter over MyHTML. The library has no public switch for the
// scripting flag, so this file uses its internal header (which cannot be
// combined with the public api.h) and keeps every use of the library here.
//
// One myhtml_parse over the bytes gives both the token stream (the
// after-token callback sees every token in source order, before the tree
// builder handles it) and the tree. The tree is copied into our own nodes,
// whose strings stay in the library's memory until Tree::settle copies them
// into the tree's storage and releases the library.
//
// The library's own reading of character data is not the standard's: it
// loses characters (the letters after a legacy reference without ";" where a
// text or value ends, the line feed after a CR and an ampersand), and it
// tells white space by the source bytes, so "&#32;" in a table is moved out
// of it and in the head ends the head. Text read in the data and RCDATA
// states and attribute values with "&" or CR are therefore read here again
// from their source, and the token's white-space flag set from the
// characters, before the tree builder sees the token.
//
// Its tokens differ from the standard's in a few more places, each corrected
// here before the tree builder handles the token: after a valueless
// attribute and white space, a "/" adds an attribute with an empty name; a
// "/" between attributes marks the tag self-closing; U+0000 in a tag name
// stays; "</>" in the data state stays as text; a tag cut off by the end of
// the input is handed over (as a tag, or its name as text) where the
// standard drops it; a comment cut off by the end of the input keeps the
// dashes of its unfinished end, or is lost like a doctype cut off right
// after its keyword.
#include "html/html.h"

#include "html/doctype.h"
#include "html/references.h"
#include "support/small_set.h"
#include "support/text.h"

#include <myhtml/myhtml.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace html {

using support::asciiLower;
using support::SmallSet;
using support::Status;
namespace {

struct MyhtmlDeleter {
  void operator()(myhtml_t* p) const { myhtml_destroy(p); }
};
struct TreeDeleter {
  void operator()(myhtml_tree_t* p) const { myhtml_tree_destroy(p); }
};

// Links node in as the child of parent that follows previous, the last
// child parent has so far (null when it has none).
void appendChild(Node* parent, Node* previous, Node* node) {
  node->parent = parent;
  if (previous) {
    previous->nextSibling = node;
  } else {
    parent->firstChild = node;
  }
}

// An element's attribute list kept in arena: null for none.
const std::span<const Attribute>* keepList(Arena& arena, const Attribute* items, size_t count) {
  if (count == 0) return nullptr;
  return new (arena.allocateArray<std::span<const Attribute>>(1)) std::span<const Attribute>(items, count);
}

void assignLower(std::string& out, const char* data, size_t length) {
  out.assign(data ? data : "", data ? length : 0);
  for (char& c : out) c = support::asciiLower(c);
}

std::string_view stringOf(const mycore_string_t& s) {
  if (s.data == nullptr) return {};
  return {s.data, s.length};
}

Namespace namespaceOf(myhtml_namespace_t ns) {
  switch (ns) {
    case MyHTML_NAMESPACE_SVG: return Namespace::Svg;
    case MyHTML_NAMESPACE_MATHML: return Namespace::MathML;
    default: return Namespace::Html;
  }
}

// The prefix of an attribute's namespace.
std::string_view namespacePrefix(myhtml_namespace_t ns) {
  switch (ns) {
    case MyHTML_NAMESPACE_XLINK: return "xlink";
    case MyHTML_NAMESPACE_XML: return "xml";
    case MyHTML_NAMESPACE_XMLNS: return "xmlns";
    default: return {};
  }
}

// How PreOrder walks the library's tree.
struct LibraryLinks {
  static myhtml_tree_node_t* firstChild(myhtml_tree_node_t* n) { return n->child; }
  static myhtml_tree_node_t* nextSibling(myhtml_tree_node_t* n) { return n->next; }
  static myhtml_tree_node_t* parent(myhtml_tree_node_t* n) { return n->parent; }
};

void addFlags(myhtml_tree_t* tree, myhtml_tree_parse_flags_t flags) {
  tree->parse_flags = static_cast<myhtml_tree_parse_flags_t>(tree->parse_flags | flags);
}

// The library applies the document's compatibility mode (a table start tag
// leaves an open p element open in quirks mode) but decides it from the
// doctype only in part: the mode is decided by doctypeMode and handed to the
// library before it builds anything after the doctype.
myhtml_tree_compat_mode libraryMode(Mode mode) {
  switch (mode) {
    case Mode::Quirks: return MyHTML_TREE_COMPAT_MODE_QUIRKS;
    case Mode::LimitedQuirks: return MyHTML_TREE_COMPAT_MODE_LIMITED_QUIRKS;
    case Mode::NoQuirks: break;
  }
  return MyHTML_TREE_COMPAT_MODE_NO_QUIRKS;
}

Mode modeOfLibrary(myhtml_tree_compat_mode mode) {
  switch (mode) {
    case MyHTML_TREE_COMPAT_MODE_QUIRKS: return Mode::Quirks;
    case MyHTML_TREE_COMPAT_MODE_LIMITED_QUIRKS: return Mode::LimitedQuirks;
    case MyHTML_TREE_COMPAT_MODE_NO_QUIRKS: break;
  }
  return Mode::NoQuirks;
}

// A start tag with attributes as the tokenizer handed it over: the first
// of its attributes' name offsets in Context::attributeOffsets, in source
// order, and their number.
struct TagAttributes {
  const myhtml_token_node_t* token;
  std::uint32_t tag;    // the library's id of its name
  std::uint32_t begin;  // where its "<" stands
  std::uint32_t first;
  std::uint32_t count;
};

// State shared with the library's callbacks during one parse.
struct Context {
  std::string_view input;
  const std::function<Status(const Token&)>* visit = nullptr;
  Limits limits{};

  // The visitor failed: the tokenizer is being stopped and nothing more is
  // built or reported.
  bool halted = false;
  Status visitorStatus;
  // The tree builder was stopped; tokens are still reported.
  Failure treeFailure = Failure::None;
  size_t depthOffset = SIZE_MAX;
  size_t inserted = 0;
  // Attributes of the start tags seen: a bound on those of the tree.
  size_t attributeCount = 0;
  // The mode a doctype in the initial insertion mode selected, handed to the
  // library once it has handled that doctype.
  std::optional<Mode> pendingMode;

  // The text token being read: its source when read in a state with
  // character references, and those states when its characters are read
  // here instead of by the library.
  std::string_view textSource;
  unsigned textStates = 0;

  // The tree builder was told to leave out the token reported last, and is
  // told to go on with the next one.
  bool skipping = false;

  // Where the attribute names of the start tags stand, for the tree's
  // attributes: the library's copies of attributes do not keep it.
  std::vector<TagAttributes> attributeTags;  // start tags with attributes, in source order
  std::vector<std::uint32_t> attributeOffsets;

  // Reused for every token.
  std::string name;
  std::vector<Attribute> attributes;
  std::vector<std::string_view> valueSources;
  std::string decoded;
};

// Makes the tokenizer loop end at its next state step. States that assign
// the next state after handing over a token can overwrite this, so it is
// repeated for every later token; tag tokens never overwrite it.
void stopTokenizer(myhtml_tree_t* tree) {
  tree->state = MyHTML_TOKENIZER_STATE_PARSE_ERROR_STOP;
}

// The library has handled every token before the one being reported, and
// set its own mode for a doctype among them: the mode decided here replaces it.
void applyPendingMode(myhtml_tree_t* tree, Context& c) {
  if (!c.pendingMode) return;
  tree->compat_mode = libraryMode(*c.pendingMode);
  c.pendingMode.reset();
}

// The bytes of the input from begin, or nothing when they lie outside it.
std::string_view inputSpan(const Context& c, size_t begin, size_t length) {
  if (begin > c.input.size() || length > c.input.size() - begin) return {};
  return c.input.substr(begin, length);
}

// Replaces the library's reading of s with what source reads as in state.
void replaceCharacters(mycore_string_t& s, std::string_view source, TextState state, std::string& decoded) {
  decoded.clear();
  appendDecoded(decoded, source, state);
  mycore_string_clean(&s);
  mycore_string_append(&s, decoded.data(), decoded.size());
}

constexpr unsigned referenceStates = MyHTML_TOKEN_TYPE_DATA | MyHTML_TOKEN_TYPE_RCDATA;

void setType(myhtml_token_node_t* token, unsigned type) { token->type = static_cast<myhtml_token_type>(type); }

// An offset into the input as the tree keeps it.
std::uint32_t keptOffset(const Context& c, size_t offset) {
  return offset < c.input.size() && offset < Attribute::noOffset ? static_cast<std::uint32_t>(offset)
                                                                 : Attribute::noOffset;
}

// The tree builder leaves out the token being reported (it runs right after
// the callback); resumeBuilder lets it go on with the next token.
void skipToken(myhtml_tree_t* tree, Context& c) {
  addFlags(tree, MyHTML_TREE_PARSE_FLAGS_WITHOUT_BUILD_TREE);
  c.skipping = true;
}

void resumeBuilder(myhtml_tree_t* tree, Context& c) {
  if (!c.skipping) return;
  c.skipping = false;
  // A halted parse and a stopped builder keep the flag.
  if (c.halted || c.treeFailure != Failure::None) return;
  tree->parse_flags =
      static_cast<myhtml_tree_parse_flags_t>(tree->parse_flags & ~MyHTML_TREE_PARSE_FLAGS_WITHOUT_BUILD_TREE);
}

// The characters at the end of a comment cut off by the end of the input
// that the tokenizer, stopped in state, holds as the start of its "-->":
// the standard drops them with the missing end.
size_t heldBack(unsigned state) {
  switch (state) {
    case MyHTML_TOKENIZER_STATE_COMMENT_START_DASH:
    case MyHTML_TOKENIZER_STATE_COMMENT_END_DASH: return 1;
    case MyHTML_TOKENIZER_STATE_COMMENT_END: return 2;
    case MyHTML_TOKENIZER_STATE_COMMENT_END_BANG: return 3;
    default: return 0;
  }
}

// The data of a comment the end of the input cut off, when token is one (or
// is the end of the input, which carries the comment's place when the
// library handed the comment over to nobody): where it begins and its
// length. The library hands such a comment over with the dashes of its
// unfinished end, or as a start tag when the end came right after "<!--".
std::optional<std::pair<size_t, size_t>> cutOffComment(const myhtml_tree_t* tree, const myhtml_token_node_t* token,
                                                       const Context& c) {
  const unsigned state = tree->state;
  if (state < MyHTML_TOKENIZER_STATE_COMMENT_START || state > MyHTML_TOKENIZER_STATE_COMMENT_END_BANG) {
    return std::nullopt;
  }
  const size_t begin = token->element_begin;
  if (begin > c.input.size() || token->element_length != c.input.size() - begin) return std::nullopt;
  const std::string_view source = c.input.substr(begin);
  if (!source.starts_with("<!--")) return std::nullopt;
  // A comment closed by the ">" that ends the input: the states that close
  // a comment stay set while it is handed over.
  if (source.back() == '>' && state != MyHTML_TOKENIZER_STATE_COMMENT &&
      state != MyHTML_TOKENIZER_STATE_COMMENT_END_DASH) {
    return std::nullopt;
  }
  const size_t data = source.size() - 4;
  return std::pair{begin + 4, data - std::min(heldBack(state), data)};
}

// Called before the library reads a token's characters. A comment cut off
// by the end of the input gets the data the standard gives it. A text token
// whose characters are read here again loses its reference states for the
// library's reading, which then is a plain copy.
void* beforeToken(myhtml_tree_t* tree, myhtml_token_node_t* token, void* ctx) {
  auto* c = static_cast<Context*>(ctx);
  resumeBuilder(tree, *c);
  c->textSource = {};
  c->textStates = 0;
  const auto type = static_cast<unsigned>(token->type);
  if (token->tag_id != MyHTML_TAG__END_OF_FILE) {
    if (const auto comment = cutOffComment(tree, token, *c)) {
      token->tag_id = MyHTML_TAG__COMMENT;
      token->raw_begin = comment->first;
      token->raw_length = comment->second;
      setType(token, type & ~(referenceStates | MyHTML_TOKEN_TYPE_CDATA));
      return ctx;
    }
  }
  if (token->tag_id != MyHTML_TAG__TEXT || (type & MyHTML_TOKEN_TYPE_COMMENT) || !(type & referenceStates)) {
    return ctx;
  }
  c->textSource = inputSpan(*c, token->raw_begin, token->raw_length);
  const TextState state = (type & MyHTML_TOKEN_TYPE_DATA) ? TextState::Data : TextState::RCData;
  if (!needsDecoding(c->textSource, state)) return ctx;
  c->textStates = type & referenceStates;
  setType(token, type & ~referenceStates);
  return ctx;
}

// Reads the characters of a text token that beforeToken left to this, and
// the attribute values of a start tag that hold "&" or CR.
void readCharacters(myhtml_token_node_t* token, Context& c) {
  if (token->tag_id == MyHTML_TAG__TEXT) {
    if (c.textStates == 0 || token->str.data == nullptr) return;
    TextState state = (c.textStates & MyHTML_TOKEN_TYPE_DATA) ? TextState::Data : TextState::RCData;
    replaceCharacters(token->str, c.textSource, state, c.decoded);
    unsigned type = static_cast<unsigned>(token->type) | c.textStates;
    if (isHTMLWhiteSpace(stringOf(token->str))) {
      type |= MyHTML_TOKEN_TYPE_WHITESPACE;
    } else {
      type &= ~static_cast<unsigned>(MyHTML_TOKEN_TYPE_WHITESPACE);
    }
    setType(token, type);
    return;
  }
  c.valueSources.clear();
  // A doctype's name and identifiers are kept as attributes, but no
  // references are read in them.
  if (token->tag_id == MyHTML_TAG__DOCTYPE || token->tag_id == MyHTML_TAG__COMMENT ||
      token->tag_id == MyHTML_TAG__END_OF_FILE || (token->type & MyHTML_TOKEN_TYPE_CLOSE)) {
    return;
  }
  for (myhtml_token_attr_t* a = token->attr_first; a; a = a->next) {
    std::string_view source = inputSpan(c, a->raw_value_begin, a->raw_value_length);
    c.valueSources.push_back(source);
    if (a->value.data != nullptr && needsDecoding(source, TextState::AttributeValue)) {
      replaceCharacters(a->value, source, TextState::AttributeValue, c.decoded);
    }
  }
}

bool isTag(const myhtml_token_node_t* token) {
  switch (token->tag_id) {
    case MyHTML_TAG__TEXT:
    case MyHTML_TAG__COMMENT:
    case MyHTML_TAG__DOCTYPE:
    case MyHTML_TAG__END_OF_FILE: return false;
    default: return true;
  }
}

// Whether the library handed over a token that the end of the input cut
// off and the standard drops: a tag without its ">" (an end of input inside
// a quoted value already makes it the end of the input), or the name of a
// tag as text.
bool cutOffTag(const myhtml_tree_t* tree, const myhtml_token_node_t* token, const Context& c) {
  if (token->tag_id == MyHTML_TAG__TEXT) {
    return tree->state == MyHTML_TOKENIZER_STATE_TAG_NAME && token->raw_begin <= c.input.size() &&
           token->raw_length == c.input.size() - token->raw_begin;
  }
  if (!isTag(token)) return false;
  const std::string_view source = inputSpan(c, token->element_begin, token->element_length);
  return !source.ends_with('>');
}

// The tag's name as the standard reads it, where the library's differs: a
// U+0000 in it becomes U+FFFD.
void correctTagName(myhtml_tree_t* tree, myhtml_token_node_t* token, Context& c) {
  const std::string_view name = inputSpan(c, token->raw_begin, token->raw_length);
  if (name.find('\0') == std::string_view::npos) return;
  std::string& corrected = c.decoded;
  corrected.clear();
  for (char ch : name) {
    if (ch == '\0') {
      corrected += "\xEF\xBF\xBD";
    } else {
      corrected += asciiLower(ch);
    }
  }
  if (const myhtml_tag_context_t* known = myhtml_tag_get_by_name(tree->tags, corrected.data(), corrected.size())) {
    token->tag_id = known->id;
    return;
  }
  // A name of no known element, added as the library adds one.
  token->tag_id = myhtml_tag_add(tree->tags, corrected.data(), corrected.size(), MyHTML_TOKENIZER_STATE_DATA, true);
  myhtml_tag_set_category(tree->tags, token->tag_id, MyHTML_NAMESPACE_HTML, MyHTML_TAG_CATEGORIES_ORDINARY);
}

// Corrects a tag token as the tokenizer hands it over: an attribute whose
// name is empty (the library adds one for a "/" after a valueless attribute
// and white space) is unlinked, and a start tag is self-closing only where
// a "/" stands right before its ">" and is not the end of an unquoted
// value.
void correctTag(myhtml_tree_t* tree, myhtml_token_node_t* token, Context& c) {
  for (myhtml_token_attr_t* a = token->attr_first; a;) {
    myhtml_token_attr_t* next = a->next;
    if (a->raw_key_length == 0) myhtml_token_attr_remove(token, a);
    a = next;
  }
  correctTagName(tree, token, c);
  if (token->type & MyHTML_TOKEN_TYPE_CLOSE) return;
  const std::string_view source = inputSpan(c, token->element_begin, token->element_length);
  bool selfClosing = source.ends_with("/>");
  if (selfClosing && token->attr_last) {
    const myhtml_token_attr_t* last = token->attr_last;
    const size_t slash = token->element_begin + source.size() - 2;
    selfClosing = !(last->raw_value_begin <= slash && slash - last->raw_value_begin < last->raw_value_length);
  }
  const auto type = static_cast<unsigned>(token->type);
  const auto flag = static_cast<unsigned>(MyHTML_TOKEN_TYPE_CLOSE_SELF);
  setType(token, selfClosing ? type | flag : type & ~flag);
}

// Fills out from a tag token: its type, lower-case name, source text and
// (except for end tags) attributes, kept in c's reused storage. A start
// tag's attribute name offsets are kept for the tree.
void readTag(const myhtml_tree_t* tree, const myhtml_token_node_t* token, Context& c, Token& out) {
  if (token->type & MyHTML_TOKEN_TYPE_CLOSE) {
    out.type = TokenType::EndTag;
  } else if (token->type & MyHTML_TOKEN_TYPE_CLOSE_SELF) {
    out.type = TokenType::SelfClosingTag;
  } else {
    out.type = TokenType::StartTag;
  }
  const myhtml_tag_context_t* tag = myhtml_tag_get_by_id(tree->tags, token->tag_id);
  if (tag) {
    assignLower(c.name, tag->name, tag->name_length);
  } else {
    c.name.clear();
  }
  out.name = c.name;
  size_t begin = token->element_begin;
  size_t length = token->element_length;
  if (begin <= c.input.size()) out.source = c.input.substr(begin, length);

  size_t count = 0;
  if (out.type != TokenType::EndTag) {
    const auto first = static_cast<std::uint32_t>(c.attributeOffsets.size());
    for (myhtml_token_attr_t* a = token->attr_first; a; a = a->next) {
      const std::uint32_t offset = keptOffset(c, a->raw_key_begin);
      if (count == c.attributes.size()) c.attributes.emplace_back();
      c.attributes[count++] = Attribute{{}, stringOf(a->key), stringOf(a->value), offset};
      c.attributeOffsets.push_back(offset);
    }
    c.attributeCount += count;
    const std::uint32_t tagBegin = keptOffset(c, begin);
    if (count > 0 && tagBegin != Attribute::noOffset) {
      c.attributeTags.push_back(TagAttributes{token, static_cast<std::uint32_t>(token->tag_id), tagBegin, first,
                                              static_cast<std::uint32_t>(count)});
    }
  }
  c.attributes.resize(count);
}

// The end of the input carries a comment or doctype that the end of the
// input cut off and the library handed over to nobody: a comment with no
// data stopped in its end ("<!----"), and a doctype keyword with nothing
// after it. It is reported and built here, before the end of the input.
void handOverSwallowed(myhtml_tree_t* tree, const myhtml_token_node_t* end, Context& c) {
  const std::string_view source = inputSpan(c, end->element_begin, end->element_length);
  if (source.empty() || end->element_begin + source.size() != c.input.size()) return;
  TokenType type;
  if (const auto comment = cutOffComment(tree, end, c); comment && comment->second == 0) {
    type = TokenType::Comment;
  } else if (tree->state == MyHTML_TOKENIZER_STATE_DOCTYPE && support::startsWithIgnoreASCIICase(source, "<!doctype")) {
    type = TokenType::Doctype;
  } else {
    return;
  }
  myhtml_token_node_t* made = myhtml_token_node_create(tree->token, tree->token->mcasync_token_id);
  if (made == nullptr) return;
  made->tag_id = type == TokenType::Comment ? MyHTML_TAG__COMMENT : MyHTML_TAG__DOCTYPE;
  made->element_begin = end->element_begin;
  made->element_length = end->element_length;
  made->raw_begin = made->raw_length = 0;
  setType(made, MyHTML_TOKEN_TYPE_DONE);
  if (type == TokenType::Doctype && tree->insert_mode == MyHTML_INSERTION_MODE_INITIAL) {
    c.pendingMode = doctypeMode(source);
  }

  const Token out{type, c.input, {}, {}, &c.attributes, {}, &c.valueSources};
  c.attributes.clear();
  c.valueSources.clear();
  if (Status s = (*c.visit)(out); !s) {
    c.halted = true;
    c.visitorStatus = std::move(s);
    return;
  }
  if (tree->parse_flags & MyHTML_TREE_PARSE_FLAGS_WITHOUT_BUILD_TREE) return;
  while (myhtml_rules_tree_dispatcher(tree, made)) {
  }
  applyPendingMode(tree, c);
}

void* afterToken(myhtml_tree_t* tree, myhtml_token_node_t* token, void* ctx) {
  auto* c = static_cast<Context*>(ctx);
  applyPendingMode(tree, *c);
  if (c->halted) {
    stopTokenizer(tree);
    return ctx;
  }
  if (token->tag_id == MyHTML_TAG__END_OF_FILE) {
    handOverSwallowed(tree, token, *c);
    if (c->halted) addFlags(tree, MyHTML_TREE_PARSE_FLAGS_WITHOUT_PROCESS_TOKEN);
    return ctx;
  }
  if (cutOffTag(tree, token, *c)) {
    skipToken(tree, *c);
    return ctx;
  }
  if (isTag(token)) correctTag(tree, token, *c);

  readCharacters(token, *c);

  Token out{TokenType::Text, c->input, {}, {}, &c->attributes, {}, &c->valueSources};
  switch (token->tag_id) {
    case MyHTML_TAG__TEXT:
      // Text that was only empty end tags ("</>") is no token.
      if (c->textStates != 0 && token->str.length == 0) {
        skipToken(tree, *c);
        return ctx;
      }
      out.type = (token->type & MyHTML_TOKEN_TYPE_COMMENT) ? TokenType::Comment : TokenType::Text;
      out.source = c->textSource;
      out.text = stringOf(token->str);
      break;
    case MyHTML_TAG__COMMENT:
      out.type = TokenType::Comment;
      out.text = stringOf(token->str);
      break;
    case MyHTML_TAG__DOCTYPE:
      out.type = TokenType::Doctype;
      // Only a doctype in the initial insertion mode sets the mode; the
      // library handles this token right after this callback.
      if (tree->insert_mode == MyHTML_INSERTION_MODE_INITIAL && token->element_begin <= c->input.size()) {
        std::string_view source = c->input.substr(token->element_begin, token->element_length);
        if (std::optional<Mode> mode = doctypeMode(source)) c->pendingMode = mode;
      }
      break;
    default:
      readTag(tree, token, *c, out);
      break;
  }
  if (out.type != TokenType::StartTag && out.type != TokenType::SelfClosingTag &&
      out.type != TokenType::EndTag) {
    c->attributes.clear();
  }
  if (out.type != TokenType::StartTag && out.type != TokenType::SelfClosingTag) c->valueSources.clear();

  if (Status s = (*c->visit)(out); !s) {
    c->halted = true;
    c->visitorStatus = std::move(s);
    addFlags(tree, MyHTML_TREE_PARSE_FLAGS_WITHOUT_PROCESS_TOKEN);
    stopTokenizer(tree);
  }
  return ctx;
}

// Called by the tree builder after it links a node into the tree. Stops the
// tree builder (the tokenizer goes on) once the node budget or the depth
// limit is passed.
void afterInsert(myhtml_tree_t* tree, myhtml_tree_node_t* node, void* ctx) {
  auto* c = static_cast<Context*>(ctx);
  if (c->treeFailure != Failure::None) return;
  if (++c->inserted > c->limits.maxNodes) {
    c->treeFailure = Failure::TreeNodes;
  } else {
    size_t depth = 0;
    for (myhtml_tree_node_t* n = node; n && n != tree->document; n = n->parent) {
      if (++depth > c->limits.maxDepth) {
        c->treeFailure = Failure::TreeDepth;
        if (node->token) c->depthOffset = node->token->element_begin;
        break;
      }
    }
  }
  if (c->treeFailure != Failure::None) {
    addFlags(tree, MyHTML_TREE_PARSE_FLAGS_WITHOUT_BUILD_TREE);
  }
}

struct AttributeNameHash {
  size_t operator()(const Attribute& a) const {
    return std::hash<std::string_view>()(a.key) ^ (a.ns.size() * 0x9e3779b97f4a7c15u);
  }
};
struct AttributeNameEqual {
  bool operator()(const Attribute& a, const Attribute& b) const {
    return a.ns == b.ns && a.key == b.key;
  }
};

bool inside(std::string_view outer, std::string_view s) {
  if (s.empty() || outer.empty()) return false;
  auto begin = reinterpret_cast<std::uintptr_t>(outer.data());
  auto p = reinterpret_cast<std::uintptr_t>(s.data());
  return p >= begin && p < begin + outer.size();
}

// Copies the library's tree into a Tree in two passes. The first builds the
// nodes and their attributes, still pointing at the library's strings, and
// adds up those strings; the second moves the strings into storage of that
// exact size (or into the input's own buffer, which the library no longer
// needs), in document order.
class Copier {
 public:
  Copier(myhtml_tree_t* library, const Context& context, Tree& out)
      : library_(library), tags_(context.attributeTags), offsets_(context.attributeOffsets), out_(out),
        input_(out.input) {}

  // The first pass.
  void build() {
    Node* document = newNode();
    document->kind = Kind::Document;
    out_.document = document;
    if (library_->document == nullptr) return;

    // The copy of the node visited last, and its depth. The node before the
    // next one at that one's depth, found on the way up from the last, is its
    // previous sibling.
    Node* last = document;
    size_t lastDepth = 0;
    PreOrder<myhtml_tree_node_t, LibraryLinks> walk(library_->document);
    for (walk.next(); !walk.done(); walk.next()) {
      Node* parent = last;
      Node* previous = nullptr;
      for (size_t d = walk.depth(); d <= lastDepth; ++d) {
        previous = parent;
        parent = parent->parent;
      }
      last = copyNode(walk.node(), parent, previous);
      lastDepth = walk.depth();
    }
  }

  // Whether the library's strings leave the input's bytes free for reuse.
  bool inputFree() const { return !aliasesInput_; }
  size_t stringBytes() const { return stringBytes_; }

  // The second pass (at settle): every string the first pass left pointing
  // at the library is copied into the arena.
  static void keepStrings(Tree& out) {
    html::Arena& arena = out.arena;
    for (PreOrder walk(out.document); !walk.done(); walk.next()) {
      Node* node = walk.node();
      if (node->kind == Kind::Text || node->kind == Kind::Comment) {
        node->data = arena.keep(node->data);
      } else if (!node->attributes().empty()) {
        // The attributes were made by the first pass, writable.
        auto* a = const_cast<Attribute*>(node->attributes().data());
        for (size_t i = 0; i < node->attributes().size(); ++i) {
          a[i].key = arena.keep(a[i].key);
          a[i].value = arena.keep(a[i].value);
        }
      }
    }
  }

 private:
  Node* newNode() { return new (out_.arena.allocate(sizeof(Node), alignof(Node))) Node(); }

  // A view of a library string that the second pass copies.
  std::string_view borrowed(std::string_view s) {
    stringBytes_ += s.size();
    if (inside(input_, s)) aliasesInput_ = true;
    return s;
  }

  // Tag names are few: each is kept once, in lower case.
  std::string_view tagName(myhtml_tag_id_t id) {
    if (id < names_.size() && names_[id].data() != nullptr) return names_[id];
    const myhtml_tag_context_t* tag = myhtml_tag_get_by_id(library_->tags, id);
    if (!tag || !tag->name) return {};
    std::string_view name = keepLower(tag->name, tag->name_length);
    if (id < MyHTML_TAG_LAST_ENTRY) {
      if (names_.size() <= id) names_.resize(MyHTML_TAG_LAST_ENTRY);
      names_[id] = name.empty() ? std::string_view("", 0) : name;
    }
    return name;
  }

  std::string_view keepLower(const char* data, size_t length) {
    if (!data || length == 0) return std::string_view("", 0);
    char* out = out_.arena.allocateArray<char>(length);
    for (size_t i = 0; i < length; ++i) out[i] = asciiLower(data[i]);
    return {out, length};
  }

  // The start tag whose attributes the token's are, as the tokenizer read
  // them: the token's own tag, whose attributes come first (the tree
  // builder appends those of a later html or body tag), or the tag of the
  // element the token's element is a clone of: the same name and place, the
  // same attributes in the same order. Null when there is none (a token the
  // tree builder made for an element without a tag of its own).
  const TagAttributes* tagOf(const myhtml_token_node_t* token, size_t count) const {
    if (token->element_begin >= input_.size()) return nullptr;
    const auto begin = static_cast<std::uint32_t>(token->element_begin);
    auto found = std::lower_bound(tags_.begin(), tags_.end(), begin,
                                  [](const TagAttributes& t, std::uint32_t b) { return t.begin < b; });
    if (found == tags_.end() || found->begin != begin) return nullptr;
    if (found->token != token && (found->tag != token->tag_id || found->count != count)) return nullptr;
    return &*found;
  }

  void copyAttributes(const myhtml_tree_node_t* source, Node& node) {
    if (source->token == nullptr) return;
    size_t count = 0;
    for (myhtml_token_attr_t* a = source->token->attr_first; a; a = a->next) ++count;
    if (count == 0) return;
    const TagAttributes* tag = tagOf(source->token, count);
    Attribute* kept = out_.arena.allocateArray<Attribute>(count);
    size_t size = 0;
    size_t index = 0;
    SmallSet<Attribute, AttributeNameHash, AttributeNameEqual> names;
    for (myhtml_token_attr_t* a = source->token->attr_first; a; a = a->next, ++index) {
      Attribute name{namespacePrefix(a->ns), stringOf(a->key), {}};
      if (tag && index < tag->count) name.offset = offsets_[tag->first + index];
      if (!name.ns.empty() && name.key.size() > name.ns.size() &&
          name.key.substr(0, name.ns.size()) == name.ns && name.key[name.ns.size()] == ':') {
        name.key.remove_prefix(name.ns.size() + 1);
      }
      // The first of duplicate names is kept.
      if (!names.insert(name)) continue;
      name.key = borrowed(name.key);
      name.value = borrowed(stringOf(a->value));
      new (&kept[size++]) Attribute(name);
    }
    node.attributeList = keepList(out_.arena, kept, size);
  }

  Node* copyNode(const myhtml_tree_node_t* source, Node* parent, Node* previous) {
    Node* node = newNode();
    if (source->token && source->token->element_begin < input_.size()) {
      node->offset = static_cast<std::uint32_t>(source->token->element_begin);
    }
    switch (source->tag_id) {
      case MyHTML_TAG__TEXT:
        node->kind = Kind::Text;
        if (source->token) node->data = borrowed(stringOf(source->token->str));
        break;
      case MyHTML_TAG__COMMENT:
        node->kind = Kind::Comment;
        if (source->token) node->data = borrowed(stringOf(source->token->str));
        break;
      case MyHTML_TAG__DOCTYPE:
        node->kind = Kind::Doctype;
        if (library_->doctype.attr_name) {
          const char* name = library_->doctype.attr_name;
          node->data = keepLower(name, std::char_traits<char>::length(name));
        }
        break;
      default: {
        node->kind = Kind::Element;
        node->data = tagName(source->tag_id);
        node->ns = namespaceOf(source->ns);
        copyAttributes(source, *node);
        break;
      }
    }
    appendChild(parent, previous, node);
    return node;
  }

  myhtml_tree_t* library_;
  std::span<const TagAttributes> tags_;
  std::span<const std::uint32_t> offsets_;
  Tree& out_;
  std::string_view input_;
  std::vector<std::string_view> names_;
  size_t stringBytes_ = 0;
  bool aliasesInput_ = false;
};

}  // namespace

// The library's memory, held from parse to settle.
struct LibraryMemory {
  std::unique_ptr<myhtml_t, MyhtmlDeleter> library;
  std::unique_ptr<myhtml_tree_t, TreeDeleter> tree;  // destroyed first
  // What the first pass of Copier found.
  size_t stringBytes = 0;
  bool inputFree = true;
};

namespace {

// The first pass of copying the library's tree into out, which holds the
// input.
void copyTree(const Context& context, LibraryMemory& memory, Tree& out) {
  // Every node and attribute in one block, as far as the counts seen while
  // parsing tell.
  out.arena.expect((context.inserted + 2) * sizeof(Node) + context.attributeCount * sizeof(Attribute) +
                   context.attributeTags.size() * sizeof(std::span<const Attribute>) + 4096);
  Copier copier(memory.tree.get(), context, out);
  copier.build();
  memory.stringBytes = copier.stringBytes();
  memory.inputFree = copier.inputFree();
}

// Parses out.input; out is the tree when the result says no failure.
ParseResult parseInput(Tree& out, const std::function<Status(const Token&)>& visit, const Limits& limits) {
  ParseResult result;
  const std::string_view bytes = out.input;

  auto memory = std::make_shared<LibraryMemory>();
  memory->library.reset(myhtml_create());
  auto& library = memory->library;
  if (!library || myhtml_init(library.get(), MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0) != MyHTML_STATUS_OK) {
    result.failure = Failure::Library;
    return result;
  }
  memory->tree.reset(myhtml_tree_create());
  auto& tree = memory->tree;
  if (!tree || myhtml_tree_init(tree.get(), library.get()) != MyHTML_STATUS_OK) {
    result.failure = Failure::Library;
    return result;
  }

  Context context;
  context.input = bytes;
  context.visit = &visit;
  context.limits = limits;
  // Sized by the input, so that a large input gets them in blocks of their
  // own rather than growing between the library's allocations, which would
  // keep much of the library's memory from going back to the kernel once it
  // is freed. Only the pages used count.
  context.attributeOffsets.reserve(bytes.size() / 8);
  context.attributeTags.reserve(bytes.size() / 64);

  myhtml_tree_clean(tree.get());
  tree->flags = static_cast<myhtml_tree_flags>(tree->flags | MyHTML_TREE_FLAGS_SCRIPT);
  myhtml_callback_before_token_done_set(tree.get(), beforeToken, &context);
  myhtml_callback_after_token_done_set(tree.get(), afterToken, &context);
  myhtml_callback_tree_node_insert_set(tree.get(), afterInsert, &context);

  // The library wants a non-null pointer even for empty input.
  const char* data = bytes.empty() ? "" : bytes.data();
  mystatus_t status = myhtml_parse(tree.get(), MyENCODING_UTF_8, data, bytes.size());

  if (context.halted) {
    result.failure = Failure::TokenVisitor;
    result.visitorStatus = std::move(context.visitorStatus);
  } else if (status != MyHTML_STATUS_OK) {
    result.failure = Failure::InvalidToken;
  } else if (context.treeFailure != Failure::None) {
    result.failure = context.treeFailure;
    result.depthOffset = context.depthOffset;
  } else {
    applyPendingMode(tree.get(), context);
    Mode mode = modeOfLibrary(tree->compat_mode);
    copyTree(context, *memory, out);
    out.mode = mode;
    out.library = std::move(memory);
  }
  return result;
}

}  // namespace

std::string_view namespaceName(Namespace ns) {
  switch (ns) {
    case Namespace::Svg: return "svg";
    case Namespace::MathML: return "math";
    case Namespace::Html: break;
  }
  return {};
}

Node* Tree::add(Kind kind, std::string_view data, Node* parent,
                const std::vector<Attribute>& attributes) {
  Node* node = new (arena.allocate(sizeof(Node), alignof(Node))) Node();
  node->kind = kind;
  node->data = arena.keep(data);
  Attribute* kept = arena.allocateArray<Attribute>(attributes.size());
  for (size_t i = 0; i < attributes.size(); ++i) {
    new (&kept[i]) Attribute{arena.keep(attributes[i].ns), arena.keep(attributes[i].key),
                             arena.keep(attributes[i].value), attributes[i].offset};
  }
  node->attributeList = keepList(arena, kept, attributes.size());
  if (parent) {
    // Hand-built trees are small: their last child is found by walking.
    Node* previous = parent->firstChild;
    while (previous && previous->nextSibling) previous = previous->nextSibling;
    appendChild(parent, previous, node);
  }
  return node;
}

void Tree::settle() {
  if (!library) return;
  if (library->inputFree && library->stringBytes <= input.size()) {
    arena.adopt(std::move(input));
  } else {
    arena.expect(library->stringBytes);
  }
  std::string().swap(input);
  Copier::keepStrings(*this);
  library.reset();
}

ParseResult parse(std::string&& input, const std::function<Status(const Token&)>& visit,
                  const Limits& limits) {
  // The input is in its place before the library reads it: a short string
  // keeps its bytes inside the object, and the views of the tokens and the
  // tree's offsets must be of the bytes the tree keeps.
  auto tree = std::make_unique<Tree>();
  tree->input = std::move(input);
  ParseResult result = parseInput(*tree, visit, limits);
  if (result.failure == Failure::None) {
    result.tree = std::move(tree);
  } else {
    result.input = std::move(tree->input);
  }
  return result;
}

ParseResult parse(std::string_view input, const std::function<Status(const Token&)>& visit,
                  const Limits& limits) {
  ParseResult result = parse(std::string(input), visit, limits);
  if (result.tree) result.tree->settle();
  return result;
}

}  // namespace html
