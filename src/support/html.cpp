// The adapter over MyHTML. The library has no public switch for the
// scripting flag, so this file uses its internal header (which cannot be
// combined with the public api.h) and keeps every use of the library here.
//
// One myhtml_parse over the bytes gives both the token stream (the
// after-token callback sees every token in source order, before the tree
// builder handles it) and the tree. The tree is copied into our own nodes and
// the library's memory is released before parse returns.
#include "support/html.h"
#include "support/memory.h"
#include "support/text.h"

#include <myhtml/myhtml.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace support::html {
namespace {

struct MyhtmlDeleter {
  void operator()(myhtml_t* p) const { myhtml_destroy(p); }
};
struct TreeDeleter {
  void operator()(myhtml_tree_t* p) const { myhtml_tree_destroy(p); }
};

// Links node in as the last child of parent.
void appendChild(Node* parent, Node* node) {
  node->parent = parent;
  if (parent->lastChild) {
    parent->lastChild->nextSibling = node;
  } else {
    parent->firstChild = node;
  }
  parent->lastChild = node;
}

void assignLower(std::string& out, const char* data, size_t length) {
  out.assign(data ? data : "", data ? length : 0);
  for (char& c : out) c = support::asciiLower(c);
}

std::string_view stringOf(const mycore_string_t& s) {
  if (s.data == nullptr) return {};
  return {s.data, s.length};
}

std::string_view namespacePrefix(myhtml_namespace_t ns) {
  switch (ns) {
    case MyHTML_NAMESPACE_SVG: return "svg";
    case MyHTML_NAMESPACE_MATHML: return "math";
    case MyHTML_NAMESPACE_XLINK: return "xlink";
    case MyHTML_NAMESPACE_XML: return "xml";
    case MyHTML_NAMESPACE_XMLNS: return "xmlns";
    default: return {};
  }
}

void addFlags(myhtml_tree_t* tree, myhtml_tree_parse_flags_t flags) {
  tree->parse_flags = static_cast<myhtml_tree_parse_flags_t>(tree->parse_flags | flags);
}

// ---------------------------------------------------------------------------
// Compatibility mode
//
// The library applies the document's mode (a table start tag leaves an open
// p element open in quirks mode) but decides it from the doctype only in
// part. The mode is decided here from the doctype's source text, as the HTML
// standard's initial insertion mode does, and handed to the library before it
// builds anything after the doctype.

// The fields of a doctype token that decide the mode; a missing identifier is
// told apart from an empty one.
struct Doctype {
  std::string name;
  std::optional<std::string> publicID;
  std::optional<std::string> systemID;
  bool forceQuirks = false;
};

bool isDoctypeSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && support::equalsIgnoreASCIICase(text.substr(0, prefix.size()), prefix);
}

// Tokenizes one doctype from "<!DOCTYPE" to its ">" (or the end of the text)
// with the tokenizer's doctype states.
Doctype scanDoctype(std::string_view source) {
  Doctype d;
  size_t i = std::string_view("<!DOCTYPE").size();
  size_t n = source.size();
  auto skipSpace = [&] {
    while (i < n && isDoctypeSpace(source[i])) ++i;
  };
  // Anything that ends the token early: the end of the text or a ">".
  auto endsEarly = [&] {
    if (i >= n || source[i] == '>') {
      d.forceQuirks = true;
      return true;
    }
    return false;
  };
  // A quoted identifier starting at i; false when it ran to ">" or the end.
  auto quoted = [&](std::optional<std::string>& out) {
    char quote = source[i++];
    size_t start = i;
    while (i < n && source[i] != quote && source[i] != '>') ++i;
    out = std::string(source.substr(start, i - start));
    if (i >= n || source[i] == '>') {
      d.forceQuirks = true;
      return false;
    }
    ++i;
    return true;
  };
  auto isQuote = [&] { return i < n && (source[i] == '"' || source[i] == '\''); };

  skipSpace();
  if (endsEarly()) return d;  // no name
  while (i < n && !isDoctypeSpace(source[i]) && source[i] != '>') d.name += support::asciiLower(source[i++]);
  skipSpace();
  if (i >= n) {
    d.forceQuirks = true;
    return d;
  }
  if (source[i] == '>') return d;

  bool system = false;
  if (startsWithIgnoringCase(source.substr(i), "public")) {
    i += 6;
  } else if (startsWithIgnoringCase(source.substr(i), "system")) {
    i += 6;
    system = true;
  } else {
    d.forceQuirks = true;  // a bogus doctype
    return d;
  }
  skipSpace();
  if (endsEarly()) return d;
  if (!isQuote()) {
    d.forceQuirks = true;
    return d;
  }
  if (!quoted(system ? d.systemID : d.publicID)) return d;
  if (system) return d;  // anything after the system identifier is ignored

  skipSpace();
  if (i >= n) {
    d.forceQuirks = true;
    return d;
  }
  if (source[i] == '>') return d;
  if (!isQuote()) {
    d.forceQuirks = true;
    return d;
  }
  quoted(d.systemID);
  return d;
}

// Public identifiers that select quirks mode when they start the doctype's
// public identifier (compared ignoring ASCII case).
constexpr std::string_view quirksPublicPrefixes[] = {
    "+//Silmaril//dtd html Pro v0r11 19970101//",
    "-//AS//DTD HTML 3.0 asWedit + extensions//",
    "-//AdvaSoft Ltd//DTD HTML 3.0 asWedit + extensions//",
    "-//IETF//DTD HTML 2.0 Level 1//",
    "-//IETF//DTD HTML 2.0 Level 2//",
    "-//IETF//DTD HTML 2.0 Strict Level 1//",
    "-//IETF//DTD HTML 2.0 Strict Level 2//",
    "-//IETF//DTD HTML 2.0 Strict//",
    "-//IETF//DTD HTML 2.0//",
    "-//IETF//DTD HTML 2.1E//",
    "-//IETF//DTD HTML 3.0//",
    "-//IETF//DTD HTML 3.2 Final//",
    "-//IETF//DTD HTML 3.2//",
    "-//IETF//DTD HTML 3//",
    "-//IETF//DTD HTML Level 0//",
    "-//IETF//DTD HTML Level 1//",
    "-//IETF//DTD HTML Level 2//",
    "-//IETF//DTD HTML Level 3//",
    "-//IETF//DTD HTML Strict Level 0//",
    "-//IETF//DTD HTML Strict Level 1//",
    "-//IETF//DTD HTML Strict Level 2//",
    "-//IETF//DTD HTML Strict Level 3//",
    "-//IETF//DTD HTML Strict//",
    "-//IETF//DTD HTML//",
    "-//Metrius//DTD Metrius Presentational//",
    "-//Microsoft//DTD Internet Explorer 2.0 HTML Strict//",
    "-//Microsoft//DTD Internet Explorer 2.0 HTML//",
    "-//Microsoft//DTD Internet Explorer 2.0 Tables//",
    "-//Microsoft//DTD Internet Explorer 3.0 HTML Strict//",
    "-//Microsoft//DTD Internet Explorer 3.0 HTML//",
    "-//Microsoft//DTD Internet Explorer 3.0 Tables//",
    "-//Netscape Comm. Corp.//DTD HTML//",
    "-//Netscape Comm. Corp.//DTD Strict HTML//",
    "-//O'Reilly and Associates//DTD HTML 2.0//",
    "-//O'Reilly and Associates//DTD HTML Extended 1.0//",
    "-//O'Reilly and Associates//DTD HTML Extended Relaxed 1.0//",
    "-//SQ//DTD HTML 2.0 HoTMetaL + extensions//",
    "-//SoftQuad Software//DTD HoTMetaL PRO 6.0::19990601::extensions to HTML 4.0//",
    "-//SoftQuad//DTD HoTMetaL PRO 4.0::19971010::extensions to HTML 4.0//",
    "-//Spyglass//DTD HTML 2.0 Extended//",
    "-//Sun Microsystems Corp.//DTD HotJava HTML//",
    "-//Sun Microsystems Corp.//DTD HotJava Strict HTML//",
    "-//W3C//DTD HTML 3 1995-03-24//",
    "-//W3C//DTD HTML 3.2 Draft//",
    "-//W3C//DTD HTML 3.2 Final//",
    "-//W3C//DTD HTML 3.2//",
    "-//W3C//DTD HTML 3.2S Draft//",
    "-//W3C//DTD HTML 4.0 Frameset//",
    "-//W3C//DTD HTML 4.0 Transitional//",
    "-//W3C//DTD HTML Experimental 19960712//",
    "-//W3C//DTD HTML Experimental 970421//",
    "-//W3C//DTD W3 HTML//",
    "-//W3O//DTD W3 HTML 3.0//",
    "-//WebTechs//DTD Mozilla HTML 2.0//",
    "-//WebTechs//DTD Mozilla HTML//",
};

// Whole public identifiers that select quirks mode.
constexpr std::string_view quirksPublicIDs[] = {
    "-//W3O//DTD W3 HTML Strict 3.0//EN//",
    "-/W3C/DTD HTML 4.0 Transitional/EN",
    "HTML",
};

constexpr std::string_view quirksSystemID = "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd";

// Public identifier prefixes whose mode depends on the system identifier:
// quirks without one, limited quirks with one.
constexpr std::string_view html401PublicPrefixes[] = {
    "-//W3C//DTD HTML 4.01 Frameset//",
    "-//W3C//DTD HTML 4.01 Transitional//",
};

// Public identifier prefixes that select limited quirks mode.
constexpr std::string_view limitedQuirksPublicPrefixes[] = {
    "-//W3C//DTD XHTML 1.0 Frameset//",
    "-//W3C//DTD XHTML 1.0 Transitional//",
};

template <size_t N>
bool startsWithAny(std::string_view text, const std::string_view (&prefixes)[N]) {
  return std::any_of(std::begin(prefixes), std::end(prefixes),
                     [text](std::string_view p) { return startsWithIgnoringCase(text, p); });
}

Mode modeOf(const Doctype& d) {
  if (d.forceQuirks || d.name != "html") return Mode::Quirks;
  std::string_view publicID = d.publicID ? std::string_view(*d.publicID) : std::string_view();
  if (d.publicID) {
    for (std::string_view id : quirksPublicIDs) {
      if (support::equalsIgnoreASCIICase(publicID, id)) return Mode::Quirks;
    }
  }
  if (d.systemID && support::equalsIgnoreASCIICase(*d.systemID, quirksSystemID)) return Mode::Quirks;
  if (d.publicID) {
    if (startsWithAny(publicID, quirksPublicPrefixes)) return Mode::Quirks;
    if (startsWithAny(publicID, html401PublicPrefixes)) {
      return d.systemID ? Mode::LimitedQuirks : Mode::Quirks;
    }
    if (startsWithAny(publicID, limitedQuirksPublicPrefixes)) return Mode::LimitedQuirks;
  }
  return Mode::NoQuirks;
}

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
  size_t inserted = 0;
  // Attributes of the start tags seen: a bound on those of the tree.
  size_t attributeCount = 0;
  // The mode a doctype in the initial insertion mode selected, handed to the
  // library once it has handled that doctype.
  std::optional<Mode> pendingMode;

  // Reused for every token.
  std::string name;
  std::vector<Attribute> attributes;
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

void* afterToken(myhtml_tree_t* tree, myhtml_token_node_t* token, void* ctx) {
  auto* c = static_cast<Context*>(ctx);
  applyPendingMode(tree, *c);
  if (c->halted) {
    stopTokenizer(tree);
    return ctx;
  }

  Token out{TokenType::Text, {}, {}, &c->attributes};
  switch (token->tag_id) {
    case MyHTML_TAG__END_OF_FILE:
      return ctx;
    case MyHTML_TAG__TEXT:
      out.type = (token->type & MyHTML_TOKEN_TYPE_COMMENT) ? TokenType::Comment : TokenType::Text;
      break;
    case MyHTML_TAG__COMMENT:
      out.type = TokenType::Comment;
      break;
    case MyHTML_TAG__DOCTYPE:
      out.type = TokenType::Doctype;
      // Only a doctype in the initial insertion mode sets the mode; the
      // library handles this token right after this callback.
      if (tree->insert_mode == MyHTML_INSERTION_MODE_INITIAL && token->element_begin <= c->input.size()) {
        std::string_view source = c->input.substr(token->element_begin, token->element_length);
        if (startsWithIgnoringCase(source, "<!DOCTYPE")) c->pendingMode = modeOf(scanDoctype(source));
      }
      break;
    default: {
      if (token->type & MyHTML_TOKEN_TYPE_CLOSE) {
        out.type = TokenType::EndTag;
      } else if (token->type & MyHTML_TOKEN_TYPE_CLOSE_SELF) {
        out.type = TokenType::SelfClosingTag;
      } else {
        out.type = TokenType::StartTag;
      }
      const myhtml_tag_context_t* tag = myhtml_tag_get_by_id(tree->tags, token->tag_id);
      if (tag) {
        assignLower(c->name, tag->name, tag->name_length);
      } else {
        c->name.clear();
      }
      out.name = c->name;
      size_t begin = token->element_begin;
      size_t length = token->element_length;
      if (begin <= c->input.size()) out.source = c->input.substr(begin, length);

      size_t count = 0;
      if (out.type != TokenType::EndTag) {
        for (myhtml_token_attr_t* a = token->attr_first; a; a = a->next) {
          if (count == c->attributes.size()) c->attributes.emplace_back();
          c->attributes[count++] = Attribute{{}, stringOf(a->key), stringOf(a->value)};
        }
        c->attributeCount += count;
      }
      c->attributes.resize(count);
      break;
    }
  }
  if (out.type != TokenType::StartTag && out.type != TokenType::SelfClosingTag &&
      out.type != TokenType::EndTag) {
    c->attributes.clear();
  }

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
        break;
      }
    }
  }
  if (c->treeFailure != Failure::None) {
    addFlags(tree, MyHTML_TREE_PARSE_FLAGS_WITHOUT_BUILD_TREE);
  }
}

// Elements with at most this many attributes look for duplicates among the
// attributes kept so far; longer ones use a hash set, so the cost stays
// linear.
constexpr size_t shortAttributeList = 8;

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
  Copier(myhtml_tree_t* library, Tree& out, std::string_view input)
      : library_(library), out_(out), input_(input) {}

  // The first pass.
  void build() {
    Node* document = newNode();
    document->kind = Kind::Document;
    out_.document = document;

    myhtml_tree_node_t* root = library_->document;
    myhtml_tree_node_t* source = root ? root->child : nullptr;
    Node* parent = document;
    while (source) {
      Node* node = copyNode(source, parent);
      if (source->child) {
        parent = node;
        source = source->child;
        continue;
      }
      while (source && source->next == nullptr) {
        source = source->parent;
        if (source == root || source == nullptr) {
          source = nullptr;
          break;
        }
        parent = parent->parent;
      }
      if (source) source = source->next;
    }
  }

  // Whether the library's strings leave the input's bytes free for reuse.
  bool inputFree() const { return !aliasesInput_; }
  size_t stringBytes() const { return stringBytes_; }

  // The second pass: every string the first pass left pointing at the
  // library is copied into the arena.
  void keepStrings() {
    Arena& arena = out_.arena;
    for (Node* node = out_.document; node;) {
      if (node->kind == Kind::Text || node->kind == Kind::Comment) {
        node->data = arena.keep(node->data);
      } else if (!node->attributes.empty()) {
        // The attributes were made by the first pass, writable.
        auto* a = const_cast<Attribute*>(node->attributes.data());
        for (size_t i = 0; i < node->attributes.size(); ++i) {
          a[i].key = arena.keep(a[i].key);
          a[i].value = arena.keep(a[i].value);
        }
      }
      if (node->firstChild) {
        node = node->firstChild;
        continue;
      }
      while (node && !node->nextSibling) node = node->parent;
      if (node) node = node->nextSibling;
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

  void copyAttributes(const myhtml_tree_node_t* source, Node& node) {
    if (source->token == nullptr) return;
    size_t count = 0;
    for (myhtml_token_attr_t* a = source->token->attr_first; a; a = a->next) ++count;
    if (count == 0) return;
    Attribute* kept = out_.arena.allocateArray<Attribute>(count);
    size_t size = 0;
    std::unordered_set<Attribute, AttributeNameHash, AttributeNameEqual> set;
    for (myhtml_token_attr_t* a = source->token->attr_first; a; a = a->next) {
      Attribute name{namespacePrefix(a->ns), stringOf(a->key), {}};
      if (!name.ns.empty() && name.key.size() > name.ns.size() &&
          name.key.substr(0, name.ns.size()) == name.ns && name.key[name.ns.size()] == ':') {
        name.key.remove_prefix(name.ns.size() + 1);
      }
      // The first of duplicate names is kept.
      if (count <= shortAttributeList) {
        if (std::any_of(kept, kept + size,
                        [&](const Attribute& k) { return AttributeNameEqual()(k, name); })) {
          continue;
        }
      } else if (!set.insert(name).second) {
        continue;
      }
      name.key = borrowed(name.key);
      name.value = borrowed(stringOf(a->value));
      new (&kept[size++]) Attribute(name);
    }
    node.attributes = std::span<const Attribute>(kept, size);
  }

  Node* copyNode(const myhtml_tree_node_t* source, Node* parent) {
    Node* node = newNode();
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
        if (source->ns != MyHTML_NAMESPACE_HTML) node->ns = namespacePrefix(source->ns);
        copyAttributes(source, *node);
        break;
      }
    }
    appendChild(parent, node);
    return node;
  }

  myhtml_tree_t* library_;
  Tree& out_;
  std::string_view input_;
  std::vector<std::string_view> names_;
  size_t stringBytes_ = 0;
  bool aliasesInput_ = false;
};

// The library's tree as a Tree. owned, when given, holds the input bytes,
// which the library no longer needs: their storage takes the tree's strings
// when they fit, and is released otherwise.
std::unique_ptr<Tree> copyTree(myhtml_tree_t* library, const Context& context,
                               std::string* owned) {
  auto out = std::make_unique<Tree>();
  // Every node and attribute in one block, as far as the counts seen while
  // parsing tell.
  out->arena.expect((context.inserted + 2) * sizeof(Node) +
                    context.attributeCount * sizeof(Attribute) + 4096);
  Copier copier(library, *out, context.input);
  copier.build();
  if (owned && copier.inputFree() && copier.stringBytes() <= owned->size()) {
    out->arena.adopt(std::move(*owned));
  } else {
    if (owned) std::string().swap(*owned);
    out->arena.expect(copier.stringBytes());
  }
  copier.keepStrings();
  return out;
}

ParseResult parseInput(std::string_view bytes, std::string* owned,
                       const std::function<Status(const Token&)>& visit, const Limits& limits) {
  ParseResult result;

  std::unique_ptr<myhtml_t, MyhtmlDeleter> library(myhtml_create());
  if (!library || myhtml_init(library.get(), MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0) != MyHTML_STATUS_OK) {
    result.failure = Failure::Library;
    return result;
  }
  std::unique_ptr<myhtml_tree_t, TreeDeleter> tree(myhtml_tree_create());
  if (!tree || myhtml_tree_init(tree.get(), library.get()) != MyHTML_STATUS_OK) {
    result.failure = Failure::Library;
    return result;
  }

  Context context;
  context.input = bytes;
  context.visit = &visit;
  context.limits = limits;

  myhtml_tree_clean(tree.get());
  tree->flags = static_cast<myhtml_tree_flags>(tree->flags | MyHTML_TREE_FLAGS_SCRIPT);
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
  } else {
    applyPendingMode(tree.get(), context);
    Mode mode = modeOfLibrary(tree->compat_mode);
    result.tree = copyTree(tree.get(), context, owned);
    result.tree->mode = mode;
  }
  if (owned) std::string().swap(*owned);
  return result;
}

}  // namespace

void* Arena::allocate(std::size_t size, std::size_t align) {
  std::size_t pad = (align - reinterpret_cast<std::uintptr_t>(next_) % align) % align;
  if (next_ == nullptr || size + pad > left_) {
    // A request larger than the planned block gets a block of its own size.
    std::size_t block = std::max(size + align, nextBlock_);
    blocks_.push_back(std::unique_ptr<char[]>(new char[block]));
    next_ = blocks_.back().get();
    // A block planned for a whole large tree is filled right away.
    memory::preferHugePages(next_, block);
    left_ = block;
    // Later blocks grow with the arena, up to a few MiB each.
    nextBlock_ = std::clamp(nextBlock_ * 2, minimumBlock, maximumBlock);
    pad = (align - reinterpret_cast<std::uintptr_t>(next_) % align) % align;
  }
  char* p = next_ + pad;
  next_ = p + size;
  left_ -= size + pad;
  return p;
}

void Arena::adopt(std::string&& buffer) {
  if (buffer.empty()) return;
  adopted_.push_back(std::move(buffer));
  next_ = adopted_.back().data();
  left_ = adopted_.back().size();
}

std::string_view Arena::keep(std::string_view s) {
  // Views of nothing still point somewhere, as an empty string's data does.
  if (s.empty()) return std::string_view("", 0);
  char* p = static_cast<char*>(allocate(s.size(), 1));
  std::memcpy(p, s.data(), s.size());
  return {p, s.size()};
}

Node* Tree::add(Kind kind, std::string_view data, Node* parent,
                const std::vector<Attribute>& attributes) {
  Node* node = new (arena.allocate(sizeof(Node), alignof(Node))) Node();
  node->kind = kind;
  node->data = arena.keep(data);
  Attribute* kept = arena.allocateArray<Attribute>(attributes.size());
  for (size_t i = 0; i < attributes.size(); ++i) {
    new (&kept[i]) Attribute{arena.keep(attributes[i].ns), arena.keep(attributes[i].key),
                             arena.keep(attributes[i].value)};
  }
  node->attributes = std::span<const Attribute>(kept, attributes.size());
  if (parent) appendChild(parent, node);
  return node;
}

ParseResult parse(std::string_view bytes, const std::function<Status(const Token&)>& visit,
                  const Limits& limits) {
  return parseInput(bytes, nullptr, visit, limits);
}

ParseResult parse(std::string&& bytes, const std::function<Status(const Token&)>& visit,
                  const Limits& limits) {
  std::string owned = std::move(bytes);
  return parseInput(owned, &owned, visit, limits);
}

}  // namespace support::html
