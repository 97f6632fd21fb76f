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
#include "support/memory.h"
#include "support/service.h"
#include "support/small_set.h"
#include "support/text.h"
#include "support/unicode.h"

namespace paper {
namespace {

using html::Kind;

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

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Start tags the raw pass counts as opening no level; keygen is not one of them, so it counts as a level.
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

// The attribute names in a tag's source as the raw scan reads them: after
// the tag name, white space and "/" separate attributes; a name runs to white
// space, "=", ">" or "/"; a value is quoted, or runs to white space or ">".
// An "=" where a name should start is skipped.
class TagNames {
 public:
  explicit TagNames(std::string_view tag) : tag_(tag) {
    if (i_ < tag_.size() && tag_[i_] == '<') ++i_;
    while (i_ < tag_.size() && !support::isHtmlSpace(tag_[i_]) && tag_[i_] != '/' && tag_[i_] != '>') ++i_;
  }

  // Where the attribute whose name begins at text[start] ends: past its
  // name and, when it has one, its value. The name's first character is
  // one of it whatever it is, as the tokenizer reads it ("=", a quote, "<").
  static size_t attributeEnd(std::string_view text, size_t start) {
    TagNames names;
    names.tag_ = text;
    names.i_ = start < text.size() ? start + 1 : start;
    names.skipName();
    names.skipValue();
    return names.i_;
  }

  // Where the scan stands in the tag: past the last name and its value.
  size_t position() const { return i_; }

  // The next attribute name, a view into the tag; false at the end of the
  // tag.
  bool next(std::string_view& name) {
    const size_t n = tag_.size();
    for (;;) {
      while (i_ < n && (support::isHtmlSpace(tag_[i_]) || tag_[i_] == '/')) ++i_;
      if (i_ >= n || tag_[i_] == '>') return false;
      const size_t start = i_;
      skipName();
      if (i_ == start) {  // an "=" where a name should start
        ++i_;
        continue;
      }
      name = tag_.substr(start, i_ - start);
      skipValue();
      return true;
    }
  }

 private:
  TagNames() = default;

  void skipName() {
    const size_t n = tag_.size();
    while (i_ < n && !support::isHtmlSpace(tag_[i_]) && tag_[i_] != '=' && tag_[i_] != '>' && tag_[i_] != '/') ++i_;
  }

  void skipValue() {
    const size_t n = tag_.size();
    while (i_ < n && support::isHtmlSpace(tag_[i_])) ++i_;
    if (i_ >= n || tag_[i_] != '=') return;
    ++i_;
    while (i_ < n && support::isHtmlSpace(tag_[i_])) ++i_;
    if (i_ < n && (tag_[i_] == '"' || tag_[i_] == '\'')) {
      size_t close = tag_.find(tag_[i_], i_ + 1);
      i_ = close == std::string_view::npos ? n : close + 1;
    } else {
      while (i_ < n && !support::isHtmlSpace(tag_[i_]) && tag_[i_] != '>') ++i_;
    }
  }

  std::string_view tag_;
  size_t i_ = 0;
};

// The raw scan for repeated attribute names in a tag's source, stricter than
// the tokenizer: names are lower-cased in full, and attributes a tokenizer
// may drop are seen too. Returns the repeated name, or nothing.
std::optional<std::string_view> duplicateAttributes(std::string_view tag) {
  TagNames names(tag);
  std::string_view first;
  std::string_view name;
  // Most tags have no attribute or one, and nothing to compare.
  if (!names.next(first) || !names.next(name)) return std::nullopt;
  support::SmallSet<std::string> seen;
  seen.insert(lowerName(first));
  do {
    if (!seen.insert(lowerName(name))) return name;
  } while (names.next(name));
  return std::nullopt;
}

Status checkTreeDepth(const Node* root) {
  for (html::PreOrder walk(root); !walk.done(); walk.next()) {
    if (walk.depth() > static_cast<size_t>(maxTreeDepth)) return refuse(walk.node(), "HTML tree nesting exceeds 256 levels");
  }
  return Status();
}

// State of the raw token pass over input. Repeated attributes go to the
// sink; the limits end the parse.
struct RawPass {
  // The whole input, as the tokens give it.
  std::string_view input;
  Sink* sink = nullptr;
  size_t counts[std::size(exactlyOnce)] = {};
  // Where the second start tag of each name stands.
  support::Place repeated[std::size(exactlyOnce)] = {};
  int openDepth = 0;
  size_t elements = 0;

  // Where text, a view into the input, starts.
  support::Place placeOf(std::string_view text) const {
    auto begin = reinterpret_cast<std::uintptr_t>(input.data());
    auto at = reinterpret_cast<std::uintptr_t>(text.data());
    if (text.data() == nullptr || at < begin || at > begin + input.size()) return {};
    return {static_cast<size_t>(at - begin)};
  }

  // The place of a tag's attribute whose name begins at name (an offset in
  // the input, or none).
  support::Place attributePlace(const html::Token& tag, size_t name) const {
    support::Place place = placeOf(tag.source);
    if (place.known() && name < input.size()) place.attribute = name;
    return place;
  }

  Status visit(const html::Token& token) {
    using html::TokenType;
    input = token.input;
    if (token.type == TokenType::EndTag) {
      if (openDepth > 0) --openDepth;
      return Status();
    }
    if (token.type == TokenType::Text) {
      noteVisibleStart(token.source);
      return Status();
    }
    if (token.type != TokenType::StartTag && token.type != TokenType::SelfClosingTag) {
      return Status();
    }
    // The raw scan sees every repeat the tokenizer sees: a tag is one
    // problem.
    const auto repeatedName = duplicateAttributes(token.source);
    if (repeatedName) {
      const support::Place place = attributePlace(token, placeOf(*repeatedName).offset);
      if (Status s = sink->report(support::failAt(place, "duplicate HTML attribute")); !s) return s;
    }
    for (size_t i = 0; i < std::size(exactlyOnce); ++i) {
      if (token.name == exactlyOnce[i] && ++counts[i] == 2) repeated[i] = placeOf(token.source);
    }
    if (!support::inTable(rawVoidElements, token.name) && ++openDepth > maxOpenTags) {
      return support::failAt(placeOf(token.source), "HTML nesting exceeds 256 levels");
    }
    if (!repeatedName) {
      if (Status s = distinctKeys(token); !s) return s;
    }
    if (++elements > maxElements) return support::failAt(placeOf(token.source), "paper has too many elements");
    return Status();
  }

  // Whether each tag that must occur exactly once did. A doubled start tag is
  // located at the second; a missing one has no place.
  Status eachOnce() const {
    for (size_t i = 0; i < std::size(exactlyOnce); ++i) {
      if (counts[i] != 1) return support::failAt(repeated[i], "expected exactly one " + std::string(exactlyOnce[i]));
    }
    return Status();
  }

  // A text token whose leading white space the tree does not show as
  // written (a carriage return, a character reference, an empty end tag
  // "</>", which makes no characters): where its first visible character
  // stands.
  void noteVisibleStart(std::string_view source) {
    constexpr std::string_view emptyEndTag = "</>";
    if (source.empty() || (!support::isHtmlSpace(source.front()) && !source.starts_with(emptyEndTag))) return;
    size_t at = 0;
    bool hidden = false;
    while (at < source.size()) {
      if (source.substr(at).starts_with(emptyEndTag)) {
        hidden = true;
        at += emptyEndTag.size();
      } else if (support::isHtmlSpace(source[at])) {
        if (source[at] == '\r') hidden = true;
        ++at;
      } else {
        break;
      }
    }
    if (at < source.size() && source[at] == '&') hidden = true;
    if (!hidden || at == source.size()) return;
    const support::Place start = placeOf(source);
    if (start.known()) sink->visibleStarts.emplace_back(start.offset, start.offset + at);
  }

  Status distinctKeys(const html::Token& token) const {
    const std::vector<html::Attribute>& attributes = *token.attributes;
    if (attributes.size() < 2) return Status();
    support::SmallSet<std::string_view> seen;
    for (size_t i = 0; i < attributes.size(); ++i) {
      if (!seen.insert(attributes[i].key)) {
        const std::uint32_t name = attributes[i].offset;
        const support::Place place =
            attributePlace(token, name == html::Attribute::noOffset ? support::Place::none : name);
        return sink->report(support::failAt(place, "duplicate attribute " + std::string(attributes[i].key)));
      }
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
  // A data-section marker was refused: the sections cannot be told apart.
  bool sectionRefused = false;
};

Status visitStructure(const Node* node, Structure& found, Document& document, Sink& sink) {
  if (node->kind == Kind::Doctype) {
    // A doctype that is there but wrong is one problem, not also a missing
    // structure.
    found.doctype = true;
    if (node->data != "html") return sink.report(refuse(node, "expected HTML doctype"));
    return Status();
  }
  if (node->kind != Kind::Element) return Status();
  if (node->foreign()) return sink.report(refuse(node, "foreign namespaces are unsupported"));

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
    if (document.IDs.count(id)) {
      if (Status s = sink.report(refuse(node, "id", "duplicate element id")); !s) return s;
    } else {
      document.IDs.emplace(std::string(id), true);
    }
  }
  if (tag == "script" && id == "paper-metadata") found.metadataScript = node;

  if (tag == "meta") {
    std::string_view name = attr(node, "name");
    if (!name.empty()) {
      if (found.metaFields.count(name)) {
        if (Status s = sink.report(refuse(node, "name", "duplicate meta field")); !s) return s;
      } else {
        found.metaFields.emplace(std::string(name), MetaField{std::string(attr(node, "content")), node});
      }
    }
  }

  std::string_view section = attr(node, "data-section");
  if (!section.empty()) {
    bool known = std::find(sectionNames.begin(), sectionNames.end(), section) != sectionNames.end();
    if (tag != "section" || !known || document.nodes.count(section)) {
      found.sectionRefused = true;
      return sink.report(refuse(node, "data-section", "invalid or duplicate section"));
    }
    document.nodes.emplace(std::string(section), node);
  }
  return Status();
}

// Where the first byte that is a NUL or not part of well-formed UTF-8 stands.
size_t firstInvalidByte(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size() && bytes[i] != '\0') {
    size_t length = support::unicode::sequenceLength(bytes.substr(i));
    if (length == 0) break;
    i += length;
  }
  return i;
}

// Doctype, foreign content (each foreign subtree once), ids, meta fields and
// section names, then the required structure. A missing piece of structure
// ends the check, placed at the byte order mark that hid the doctype when
// the input starts with one; so does a refused section marker, once the
// walk has reported every problem it found.
Status checkStructure(std::string_view bytes, const Node* root, Structure& found, Document& document, Sink& sink) {
  for (html::PreOrder walk(root); !walk.done();) {
    const Node* node = walk.node();
    if (Status s = visitStructure(node, found, document, sink); !s) return s;
    if (node->kind == Kind::Element && node->foreign()) {
      walk.skipChildren();
    } else {
      walk.next();
    }
  }
  if (!found.doctype || !found.html || !found.head || !found.body || !found.title) {
    if (!found.doctype && bytes.starts_with(byteOrderMark)) return support::failAt({0}, "missing HTML structure");
    return support::fail("missing HTML structure");
  }
  if (found.sectionRefused) return sink.halt();
  return Status();
}

// The format markers, and the metadata and rules of that format. A
// conflicting or unknown format ends the check.
Status detectFormat(const Node* root, const Structure& found, Document& document, Sink& sink, bool& metadataComplete,
                    MetadataPlaces& places) {
  if (found.metadataScript) {
    if (found.metaFields.count("vesk-format")) return support::fail("conflicting format markers");
    sink.format = "legacy";
    if (attr(found.metadataScript, "type") != "application/json") {
      if (Status s = sink.report(refuse(found.metadataScript, "type", "invalid legacy metadata script")); !s) return s;
    }
    const Node* text = textOf(found.metadataScript);
    std::string json = literal(found.metadataScript);
    auto metadata = support::json::readObject(json, support::json::Numbers::Float);
    if (!metadata) {
      metadataComplete = false;
      support::Place place = placeOf(text);
      // The syntax error's place in the script's text, when that text is
      // one node written as it stands.
      if (place.known() && text != found.metadataScript && text->data.size() == json.size()) {
        place = scriptPlace(document.tree->input, text, metadata.place());
      }
      if (Status s = sink.report(support::failAt(place, "invalid legacy metadata JSON")); !s) return s;
    } else {
      document.Metadata = std::move(metadata.value());
    }
    document.Metadata["format_version"] = support::Value(std::int64_t{2});
    return validateLegacy(root, found.metadataScript, sink);
  }
  auto format = found.metaFields.find("vesk-format");
  if (format == found.metaFields.end() || format->second.content != "3") {
    const Node* marker = format == found.metaFields.end() ? nullptr : format->second.element;
    return refuse(marker, "content", "unknown or missing paper format");
  }
  sink.format = "template";
  if (Status s = parseV3(found.head, found.body, found.html, found.title, found.metaFields,
                         document, sink, metadataComplete, places);
      !s) {
    return s;
  }
  document.Metadata["format_version"] = support::Value(std::int64_t{3});
  return Status();
}

// The warning a collecting sink keeps about an accepted reference whose
// pinned digest cannot match its target's name.
void noteReference(const Node* element, const Reference& reference, Sink& sink) {
  if (sink.collecting() && !digestMatchesName(reference)) sink.warnings.push_back({placeOf(element), reference.Target});
}

Status collectSectionReferences(Document& document, Sink& sink) {
  size_t labelBytes = 0;
  for (std::string_view name : sectionNames) {
    auto registered = document.nodes.find(name);
    if (registered == document.nodes.end()) continue;  // reported missing
    for (html::PreOrder walk(registered->second); !walk.done();) {
      const Node* node = walk.node();
      if (node->kind == Kind::Element && node->foreign()) {
        walk.skipChildren();
        continue;
      }
      walk.next();
      if (node->kind != Kind::Element || (node->data != "a" && node->data != "img")) continue;
      auto found = reference(node, name);
      if (!found) {
        const std::string_view written = attr(node, node->isElement("img") ? "src" : "href");
        if (Status s = sink.report(refuse(node, found.error()), written); !s) return s;
        continue;
      }
      if (!found->has_value()) continue;
      labelBytes += (*found)->Label.size();
      if (labelBytes > maxLabelBytes) return refuse(node, "reference labels exceed 32 MiB");
      noteReference(node, **found, sink);
      (*found)->place = placeOf(node);
      document.References.push_back(std::move(**found));
    }
  }
  return Status();
}

Status collectStylesheets(const Node* head, Document& document, Sink& sink) {
  for (const Node* child : elements(head)) {
    if (child->data != "link") continue;
    auto found = reference(child, "stylesheet");
    if (!found) {
      if (Status s = sink.report(refuse(child, found.error()), attr(child, "href")); !s) return s;
      continue;
    }
    const std::optional<Reference>& ref = *found;
    std::string_view target = ref ? std::string_view(ref->Target) : std::string_view();
    bool css = target.size() >= 4 && target.substr(target.size() - 4) == ".css";
    if (!ref || ref->Kind != "attachment" || !css) {
      if (Status s = sink.report(refuse(child, "stylesheet must be a local CSS attachment")); !s) return s;
      continue;
    }
    noteReference(child, *ref, sink);
    document.References.push_back(*ref);
    document.References.back().place = placeOf(child);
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

// Every section present and nonempty. A section that already has a
// problem of its own is not also reported empty.
Status checkSections(const Document& document, Sink& sink) {
  for (const std::string_view& name : sectionNames) {
    auto registered = document.nodes.find(name);
    const Node* section = registered == document.nodes.end() ? nullptr : registered->second;
    if (!section || !hasVisibleText(section)) {
      const size_t index = static_cast<size_t>(&name - sectionNames.data());
      if (sink.collecting() && (sink.sectionReported[index] || (section && sink.reportedAt(section->offset)))) continue;
      if (Status s = sink.report(refuse(section, "missing nonempty section " + std::string(name))); !s) return s;
    }
  }
  return Status();
}

// Each section's HTML and text, of a document that passed checkSections.
void buildSections(Document& document) {
  for (std::string_view name : sectionNames) {
    const Node* section = document.nodes.find(name)->second;
    document.Sections.emplace(std::string(name), inner(section));
    document.Text.emplace(std::string(name), plain(section));
  }
}

// The first half of Open: the input's own checks, then one library parse
// that gives the raw tokens (repeated attribute names, open depth, tag
// counts) and the tree, which takes the bytes; repeated attributes go to
// sink. On a refusal the bytes are
// back in bytes, unchanged.
Result<std::unique_ptr<html::Tree>> readTree(std::string& bytes, Sink& sink) {
  // The input: UTF-8 without NUL bytes, within the size limit.
  if (bytes.find('\0') != std::string::npos || !support::unicode::validUTF8(bytes)) {
    return support::failAt({firstInvalidByte(bytes)}, "paper must be UTF-8 without NUL");
  }
  // The place is the first byte beyond the limit.
  if (bytes.size() > maxPaperBytes) return support::failAt({maxPaperBytes}, "paper exceeds 32 MiB");

  RawPass raw;
  raw.sink = &sink;
  auto visit = [&raw](const html::Token& token) { return raw.visit(token); };
  html::ParseResult parsed = html::parse(std::move(bytes), visit, treeBuilderLimits);
  using html::Failure;
  if (parsed.failure != Failure::None) bytes = std::move(parsed.input);
  if (parsed.failure == Failure::TokenVisitor) return std::move(parsed.visitorStatus).takeError();
  if (parsed.failure == Failure::InvalidToken) return support::fail("invalid HTML token");

  if (Status s = raw.eachOnce(); !s) {
    if (parsed.tree) bytes = std::move(parsed.tree->input);
    return std::move(s).takeError();
  }

  // The tree and its depth.
  if (parsed.failure == Failure::TreeDepth) {
    const support::Place place = parsed.depthOffset < bytes.size() ? support::Place{parsed.depthOffset} : support::Place{};
    return support::failAt(place, "HTML tree nesting exceeds 256 levels");
  }
  if (parsed.failure != Failure::None || !parsed.tree) return support::fail("cannot parse HTML");
  return std::move(parsed.tree);
}

// The second half of Open: the checks on the tree, which fill document but
// for the section strings.
Status checkTree(Document& document, Sink& sink) {
  const Node* root = document.tree->document;
  if (Status s = checkTreeDepth(root); !s) return s;

  Structure found;
  if (Status s = checkStructure(document.tree->input, root, found, document, sink); !s) return s;

  // The format markers, and the metadata and rules of that format.
  bool metadataComplete = true;
  MetadataPlaces places{.entries = {}, .legacyScript = found.metadataScript, .input = document.tree->input};
  if (Status s = detectFormat(root, found, document, sink, metadataComplete, places); !s) return s;

  if (Status s = checkSections(document, sink); !s) return s;

  // The metadata values, once every entry was read.
  if (metadataComplete) {
    if (Status s = validateMetadata(document.Metadata, places, sink); !s) {
      return s;
    }
  }

  // References of the sections, then the stylesheets.
  if (Status s = collectSectionReferences(document, sink); !s) return s;
  return collectStylesheets(found.head, document, sink);
}

}  // namespace

Span spanOf(std::string_view bytes, const support::Place& place) {
  Span span;
  if (!place.known() || place.offset > bytes.size()) return span;
  span.placed = true;
  span.offset = span.end = place.offset;
  const size_t offset = place.offset;
  if (place.attribute < bytes.size()) {
    span.offset = place.attribute;
    span.end = TagNames::attributeEnd(bytes, place.attribute);
    return span;
  }
  if (offset == bytes.size()) return span;
  if (bytes[offset] == '<') {
    std::string_view tag = bytes.substr(offset);
    TagNames names(tag);
    std::string_view name;
    while (names.next(name)) {
    }
    span.end = offset + names.position();
    if (span.end < bytes.size() && bytes[span.end] == '>') ++span.end;
    return span;
  }
  const size_t length = support::unicode::sequenceLength(bytes.substr(offset));
  if (length == 0 || bytes[offset] == '\0') {
    span.end = offset + 1;
    return span;
  }
  // Text: up to the next tag, without the white space before it.
  size_t end = bytes.find('<', offset);
  if (end == std::string_view::npos) end = bytes.size();
  while (end > offset && support::isHtmlSpace(bytes[end - 1])) --end;
  span.end = std::max(end, offset);
  return span;
}

Location LineCounter::at(size_t offset) {
  offset = std::min(offset, bytes_.size());
  if (offset < at_) *this = LineCounter(bytes_);
  while (at_ < offset) {
    const support::LineBreak lineBreak = support::lineBreakAt(bytes_, at_);
    if (lineBreak == support::LineBreak::Ends) {
      ++location_.line;
      location_.column = 1;
      ++at_;
    } else if (lineBreak == support::LineBreak::FirstOfPair) {
      ++at_;  // the LF ends the line
    } else {
      const size_t length = support::unicode::sequenceLength(bytes_.substr(at_));
      at_ += length == 0 ? 1 : std::min(length, offset - at_);
      ++location_.column;
    }
  }
  return location_;
}

std::optional<Location> locate(std::string_view bytes, const support::Place& place) {
  const Span span = spanOf(bytes, place);
  if (!span.placed) return std::nullopt;
  return LineCounter(bytes).at(span.offset);
}

namespace {

// Open with the problems going to sink.
Result<Document> openWith(std::string& bytes, Sections sections, Sink& sink) {
  auto tree = readTree(bytes, sink);
  if (!tree) return std::move(tree).takeError();
  Document document;
  document.tree = std::move(tree.value());
  // The checks run while the tree's strings are still the library's, so
  // that the bytes stay whole until the paper is accepted.
  const Status checked = checkTree(document, sink);
  if (!checked || sections == Sections::Checked) {
    bytes = std::move(document.tree->input);
    if (!checked) return std::move(checked).takeError();
    document.nodes.clear();
    document.tree.reset();
  } else {
    // Accepted: the input's storage takes the tree's strings.
    document.tree->settle();
    if (sections == Sections::Built) buildSections(document);
    // The HTML library's working memory is free now; the answer needs
    // large buffers of its own, which the allocator maps afresh. (A verdict
    // is made of small pieces, which reuse the freed memory as it stands.)
    support::memory::releaseFreeMemory();
  }
  return document;
}

}  // namespace

Result<Document> Open(std::string& bytes, Sections sections) {
  Sink sink(Sink::Mode::Stop);
  return openWith(bytes, sections, sink);
}

Result<Document> Parse(std::string_view bytes) {
  std::string owned(bytes);
  return Open(owned);
}

Result<Document> Parse(std::string&& bytes) {
  std::string owned = std::move(bytes);
  return Open(owned);
}

Result<Document> checkBytes(std::string& bytes, Sink& sink) {
  return openWith(bytes, Sections::Checked, sink);
}

}  // namespace paper
