// Parse: the shared limits and structure of a paper page, format detection,
// sections, metadata and references.
#include "paper/paper.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "paper/rules.h"
#include "support/json.h"
#include "support/service.h"
#include "support/small_set.h"
#include "support/text.h"
#include "support/unicode.h"

namespace paper {
namespace {

using support::html::Kind;

constexpr size_t maxPaperBytes = static_cast<size_t>(support::sizeLimit);
constexpr int maxOpenTags = 256;
constexpr size_t maxElements = 100000;
constexpr int maxTreeDepth = 256;
// The tree builder's own depth bound. The adoption agency can move a subtree
// up after it was built, so the limit above is decided on the finished tree;
// while building, a page is stopped early only once it nests twice as deep.
// Each inserted node costs a parent walk of up to this many steps, and some
// misnesting bombs cost the builder time that grows with the depth they
// reach, so the bound stays a small multiple of the limit.
constexpr size_t treeBuildDepth = static_cast<size_t>(2 * maxTreeDepth);
// The tree builder's node budget: a valid page has at most about three nodes
// per element tag (the element and the text around it), so this leaves room
// while stopping the builder's quadratic cases early.
constexpr size_t treeNodeBudget = 5 * maxElements;
static_assert(treeBuilderLimits.maxNodes == treeNodeBudget && treeBuilderLimits.maxDepth == treeBuildDepth);
// Each reference's label is the whole text of its element, so anchors nested
// through table cells repeat the same text once per level. The labels of one
// page together may not outgrow a page.
constexpr size_t maxLabelBytes = maxPaperBytes;

constexpr std::string_view rawVoidElements[] = {"area",  "base", "br",   "col",   "embed",
                                                "hr",    "img",  "input", "link", "meta",
                                                "param", "source", "track", "wbr"};

// Start tags that must be written exactly once, in the order they are checked.
constexpr std::string_view exactlyOnce[] = {"html", "head", "body", "title"};

std::string lowerName(std::string_view name) {
  bool ascii = std::all_of(name.begin(), name.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) return support::unicode::lower(name);
  return support::asciiLower(name);
}

// The raw scan for repeated attribute names in a tag's source, stricter than
// the tokenizer: names are lower-cased in full, and attributes a tokenizer
// may drop are seen too.
bool duplicateAttributes(std::string_view tag) {
  size_t i = 0;
  size_t n = tag.size();
  if (i < n && tag[i] == '<') ++i;
  while (i < n && !support::isHtmlSpace(tag[i]) && tag[i] != '/' && tag[i] != '>') ++i;
  support::SmallSet<std::string> seen;
  for (;;) {
    while (i < n && (support::isHtmlSpace(tag[i]) || tag[i] == '/')) ++i;
    if (i >= n || tag[i] == '>') return false;
    size_t start = i;
    while (i < n && !support::isHtmlSpace(tag[i]) && tag[i] != '=' && tag[i] != '>' && tag[i] != '/') ++i;
    if (i == start) {  // an "=" where a name should start
      ++i;
      continue;
    }
    if (!seen.insert(lowerName(tag.substr(start, i - start)))) return true;
    while (i < n && support::isHtmlSpace(tag[i])) ++i;
    if (i >= n || tag[i] != '=') continue;
    ++i;
    while (i < n && support::isHtmlSpace(tag[i])) ++i;
    if (i < n && (tag[i] == '"' || tag[i] == '\'')) {
      size_t close = tag.find(tag[i], i + 1);
      i = close == std::string_view::npos ? n : close + 1;
    } else {
      while (i < n && !support::isHtmlSpace(tag[i]) && tag[i] != '>') ++i;
    }
  }
}

Status checkTreeDepth(const Node* root) {
  for (support::html::PreOrder walk(root); !walk.done(); walk.next()) {
    if (walk.depth() > static_cast<size_t>(maxTreeDepth)) return support::fail("HTML tree nesting exceeds 256 levels");
  }
  return Status();
}

// State of the raw token pass.
struct RawPass {
  size_t counts[std::size(exactlyOnce)] = {};
  int openDepth = 0;
  size_t elements = 0;

  Status visit(const support::html::Token& token) {
    using support::html::TokenType;
    if (token.type == TokenType::EndTag) {
      if (openDepth > 0) --openDepth;
      return Status();
    }
    if (token.type != TokenType::StartTag && token.type != TokenType::SelfClosingTag) {
      return Status();
    }
    if (duplicateAttributes(token.source)) return support::fail("duplicate HTML attribute");
    for (size_t i = 0; i < std::size(exactlyOnce); ++i) {
      if (token.name == exactlyOnce[i]) ++counts[i];
    }
    if (!support::inTable(rawVoidElements, token.name) && ++openDepth > maxOpenTags) {
      return support::fail("HTML nesting exceeds 256 levels");
    }
    if (Status s = distinctKeys(*token.attributes); !s) return s;
    if (++elements > maxElements) return support::fail("paper has too many elements");
    return Status();
  }

  static Status distinctKeys(const std::vector<support::html::Attribute>& attributes) {
    support::SmallSet<std::string_view> seen;
    for (const support::html::Attribute& a : attributes) {
      if (!seen.insert(a.key)) return support::fail("duplicate attribute " + std::string(a.key));
    }
    return Status();
  }
};

// What the structure walk finds.
struct Structure {
  bool doctype = false;
  const Node* html = nullptr;
  const Node* head = nullptr;
  const Node* body = nullptr;
  const Node* title = nullptr;
  const Node* metadataScript = nullptr;
  MetaFields metaFields;
};

Status visitStructure(const Node* node, Structure& found, Document& document) {
  if (node->kind == Kind::Doctype) {
    if (node->data != "html") return support::fail("expected HTML doctype");
    found.doctype = true;
    return Status();
  }
  if (node->kind != Kind::Element) return Status();
  if (!node->ns.empty()) return support::fail("foreign namespaces are unsupported");

  const std::string_view tag = node->data;
  if (tag == "html") {
    found.html = node;
  } else if (tag == "head") {
    found.head = node;
  } else if (tag == "body") {
    found.body = node;
  } else if (tag == "title") {
    found.title = node;
  }

  std::string_view id = attr(node, "id");
  if (!id.empty()) {
    if (document.IDs.count(id)) return support::fail("duplicate element id");
    document.IDs.emplace(std::string(id), true);
  }
  if (tag == "script" && id == "paper-metadata") found.metadataScript = node;

  if (tag == "meta") {
    std::string_view name = attr(node, "name");
    if (!name.empty()) {
      if (found.metaFields.count(name)) return support::fail("duplicate meta field");
      found.metaFields.emplace(std::string(name), std::string(attr(node, "content")));
    }
  }

  std::string_view section = attr(node, "data-section");
  if (!section.empty()) {
    bool known = std::find(sectionNames.begin(), sectionNames.end(), section) != sectionNames.end();
    if (tag != "section" || !known || document.nodes.count(section)) {
      return support::fail("invalid or duplicate section");
    }
    document.nodes.emplace(std::string(section), node);
  }
  return Status();
}

Status detectFormat(const Node* root, const Structure& found, Document& document) {
  if (found.metadataScript) {
    if (found.metaFields.count("vesk-format")) return support::fail("conflicting format markers");
    if (attr(found.metadataScript, "type") != "application/json") {
      return support::fail("invalid legacy metadata script");
    }
    auto metadata = support::json::readObject(literal(found.metadataScript), support::json::Numbers::Float);
    if (!metadata) return support::fail("invalid legacy metadata JSON");
    document.Metadata = std::move(metadata.value());
    document.Metadata["format_version"] = support::Value(std::int64_t{2});
    return walk(root, validateLegacy(found.metadataScript));
  }
  auto format = found.metaFields.find("vesk-format");
  if (format == found.metaFields.end() || format->second != "3") {
    return support::fail("unknown or missing paper format");
  }
  if (Status s = parseV3(root, found.head, found.body, found.html, found.title, found.metaFields,
                         document);
      !s) {
    return s;
  }
  document.Metadata["format_version"] = support::Value(std::int64_t{3});
  return Status();
}

Status collectSectionReferences(Document& document) {
  size_t labelBytes = 0;
  for (std::string_view name : sectionNames) {
    const Node* section = document.nodes.find(name)->second;
    Status s = walk(section, [&](const Node* node) -> Status {
      if (node->kind != Kind::Element || (node->data != "a" && node->data != "img")) {
        return Status();
      }
      auto found = reference(node, name);
      if (!found) return std::move(found).takeError();
      if (!found->has_value()) return Status();
      labelBytes += (*found)->Label.size();
      if (labelBytes > maxLabelBytes) return support::fail("reference labels exceed 32 MiB");
      document.References.push_back(std::move(**found));
      return Status();
    });
    if (!s) return s;
  }
  return Status();
}

Status collectStylesheets(const Node* head, Document& document) {
  for (const Node* child : elements(head)) {
    if (child->data != "link") continue;
    auto found = reference(child, "stylesheet");
    if (!found) return std::move(found).takeError();
    const std::optional<Reference>& ref = *found;
    std::string_view target = ref ? std::string_view(ref->Target) : std::string_view();
    bool css = target.size() >= 4 && target.substr(target.size() - 4) == ".css";
    if (!ref || ref->Kind != "attachment" || !css) {
      return support::fail("stylesheet must be a local CSS attachment");
    }
    document.References.push_back(*ref);
  }
  return Status();
}

}  // namespace

support::Value toValue(const Reference& reference) {
  support::Record record;
  record.emplace_back("source", reference.Source);
  record.emplace_back("target", reference.Target);
  if (!reference.Strength.empty()) record.emplace_back("strength", reference.Strength);
  record.emplace_back("fragment", reference.Fragment);
  record.emplace_back("label", reference.Label);
  record.emplace_back("kind", reference.Kind);
  record.emplace_back("section", reference.Section);
  if (!reference.SHA256.empty()) record.emplace_back("sha256", reference.SHA256);
  return support::Value(std::move(record));
}

namespace {

// owned, when given, holds the bytes and is consumed by the HTML parse.
Result<Document> parseBytes(std::string_view bytes, std::string* owned) {
  // The input: UTF-8 without NUL bytes, within the size limit.
  if (bytes.find('\0') != std::string_view::npos || !support::unicode::validUTF8(bytes)) {
    return support::fail("paper must be UTF-8 without NUL");
  }
  if (bytes.size() > maxPaperBytes) return support::fail("paper exceeds 32 MiB");

  // One library parse gives the raw tokens (repeated attribute names, open
  // depth, tag counts) and the tree.
  RawPass raw;
  auto visit = [&raw](const support::html::Token& token) { return raw.visit(token); };
  const support::html::Limits limits = treeBuilderLimits;
  support::html::ParseResult parsed = owned ? support::html::parse(std::move(*owned), visit, limits)
                                            : support::html::parse(bytes, visit, limits);
  using support::html::Failure;
  if (parsed.failure == Failure::TokenVisitor) return std::move(parsed.visitorStatus).takeError();
  if (parsed.failure == Failure::InvalidToken) return support::fail("invalid HTML token");

  // Tags that must occur exactly once.
  for (size_t i = 0; i < std::size(exactlyOnce); ++i) {
    if (raw.counts[i] != 1) return support::fail("expected exactly one " + std::string(exactlyOnce[i]));
  }

  // The tree and its depth.
  if (parsed.failure == Failure::TreeDepth) return support::fail("HTML tree nesting exceeds 256 levels");
  if (parsed.failure != Failure::None || !parsed.tree) return support::fail("cannot parse HTML");
  Document document;
  document.tree = std::move(parsed.tree);
  const Node* root = document.tree->document;
  if (Status s = checkTreeDepth(root); !s) return std::move(s).takeError();

  // Doctype, foreign content, ids, meta fields and section names, then the
  // required structure.
  Structure found;
  if (Status s = walk(root, [&](const Node* node) { return visitStructure(node, found, document); }); !s) {
    return std::move(s).takeError();
  }
  if (!found.doctype || !found.html || !found.head || !found.body || !found.title) {
    return support::fail("missing HTML structure");
  }

  // The format markers, and the metadata and rules of that format.
  if (Status s = detectFormat(root, found, document); !s) return std::move(s).takeError();

  // Every section present and nonempty.
  for (std::string_view name : sectionNames) {
    auto registered = document.nodes.find(name);
    std::string text = registered == document.nodes.end() ? std::string() : plain(registered->second);
    if (text.empty()) return support::fail("missing nonempty section " + std::string(name));
    document.Sections.emplace(std::string(name), inner(registered->second));
    document.Text.emplace(std::string(name), std::move(text));
  }

  // The metadata values.
  if (Status s = validateMetadata(document.Metadata); !s) return std::move(s).takeError();

  // References of the sections, then the stylesheets.
  if (Status s = collectSectionReferences(document); !s) return std::move(s).takeError();
  if (Status s = collectStylesheets(found.head, document); !s) return std::move(s).takeError();

  return document;
}

}  // namespace

Result<Document> Parse(std::string_view bytes) { return parseBytes(bytes, nullptr); }

Result<Document> Parse(std::string&& bytes) {
  std::string owned = std::move(bytes);
  return parseBytes(owned, &owned);
}

}  // namespace paper
