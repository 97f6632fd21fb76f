// Format rules called by Parse; internal to the paper package.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "paper/paper.h"

namespace paper {

// The first meta element of each name in the page, with its content.
struct MetaField {
  std::string content;
  const Node* element = nullptr;
};
using MetaFields = std::map<std::string, MetaField, std::less<>>;

// Where the rules report the problems they find. Parse's sink stops at the
// first problem: report hands the error back as a failing Status, which the
// rule returns at once, as it always did. Check's sink collects: report
// records the problem and answers ok, and the rule goes on with the next
// independent check. The path up to the first report is the same for both,
// so the first problem Check records is the refusal Parse gives.
//
// A refusal after which nothing else can be checked (the input, the shared
// limits, the page skeleton, the format) is returned as an Error without
// report, and ends the run for both sinks.
class Sink {
 public:
  struct Entry {
    support::Error error;
    // What the hint names besides the rule's own list: an element's tag for
    // its attributes, a link's URL as written (a copy: the tree is gone
    // when the problems are made).
    std::string detail;
  };

  enum class Mode { Stop, Collect };
  explicit Sink(Mode mode) : mode_(mode) {}

  // ok when checking goes on (a collecting sink); else error, to return.
  Status report(support::Error error, std::string_view detail = {}) {
    if (mode_ == Mode::Stop) return error;
    entries_.push_back(Entry{std::move(error), std::string(detail)});
    return Status();
  }
  bool collecting() const { return mode_ == Mode::Collect; }
  // Ends a collecting run whose problems were all reported, because the
  // rest cannot be checked (a section marker refused, say). A stopping sink
  // never gets here: its first report ended the run.
  Status halt() {
    halted_ = true;
    return support::fail("checking stopped");
  }
  bool halted() const { return halted_; }
  // Whether a problem was reported at a node starting at offset (not at one
  // of its attributes). A scan of the entries: for the few rules that would
  // repeat an earlier problem about the same element.
  bool reportedAt(std::size_t offset) const {
    for (const Entry& entry : entries_) {
      if (entry.error.place.offset == offset && entry.error.place.attribute == support::Place::none) return true;
    }
    return false;
  }
  std::size_t count() const { return entries_.size(); }
  std::vector<Entry>& entries() { return entries_; }

  // Where the first visible character of a text token stands, for the text
  // tokens whose leading white space holds a carriage return (which the tree
  // no longer shows): token offset and that place, in input order. Filled by
  // the raw token pass, read by visibleTextPlace.
  std::vector<std::pair<std::size_t, std::size_t>> visibleStarts;

  // The references whose pinned digest cannot match their target's name,
  // where their element stands, collected only by a collecting sink.
  struct Warning {
    support::Place place;
    std::string target;
  };
  std::vector<Warning> warnings;

  // The sections (in sectionNames order) a structure rule of the format
  // already reported, which are not also reported missing.
  std::array<bool, 6> sectionReported{};

  // "template" or "legacy" once the format is known, else "".
  std::string_view format;

 private:
  bool halted_ = false;
  Mode mode_;
  std::vector<Entry> entries_;
};

// Where the first character of a text node that is not White_Space stands
// in the input (the node's own place when it has none).
support::Place visibleTextPlace(const Node* text, const Sink& sink);

// Places of refusals (tree.cpp). The place of a node is where its start tag,
// or its text, begins in the input; a node the tree builder made without a
// token of its own has none, and neither has a null node.
support::Place placeOf(const Node* node);
// The place of node's attribute (one of node->attributes()): where the
// tokenizer found its name, in node's tag; node's own place when that is
// not known.
support::Place placeOf(const Node* node, const html::Attribute& attribute);
// A refusal at node.
support::Error refuse(const Node* node, std::string message);
// A refusal about node's first attribute with this key; at node when it has
// none.
support::Error refuse(const Node* node, std::string_view key, std::string message);
// The place of node's attribute key, else of node.
support::Place placeOf(const Node* node, std::string_view key);

// Places of offsets into the text of a script element (which takes no
// character references), given the script's text node and the input the
// tree was read from: past the node's place by offset, counting the CR of
// each CR LF pair of the source, which the tree reads as one LF (a lone CR
// becomes an LF of the same length). Offsets asked in ascending order cost
// one pass over the script's source together; a smaller one starts again.
class ScriptPlaces {
 public:
  ScriptPlaces(std::string_view input, const Node* text);
  support::Place place(std::size_t offset);

 private:
  support::Place start_;
  std::string_view source_;  // the input from the text's place
  std::size_t size_ = 0;     // the text's length in the tree
  std::size_t read_ = 0;     // characters of the text passed so far
  std::size_t at_ = 0;       // where they end in source_
};

// The place of one offset (an unknown one: the text's own place).
support::Place scriptPlace(std::string_view input, const Node* text, const support::Place& offset);

// An element the tree builder made without a tag of its own (a colgroup
// around a col) is placed where the first node of its subtree that has a
// place stands: the tag that caused it. Null when there is none.
const Node* placedDescendant(const Node* node);

// The first text child of node, or node itself when it has none: where the
// text inside an element begins.
const Node* textOf(const Node* node);
// Whether plain(node) is nonempty, found without building it: some text
// node below node, outside script, style and template, holds a character
// that is not White_Space.
bool hasVisibleText(const Node* node);
// The first meta element in root's subtree whose name is exactly name, or
// null.
const Node* metaElement(const Node* root, std::string_view name);

// Where the metadata entries were written in the page, for locating a
// refusal of validateMetadata: the template records each entry's element
// (a meta element's content) as it reads it; a legacy page's members are
// found in its metadata script only when a refusal needs them.
struct MetadataPlaces {
  // Entry paths as the refusals name them ("type", "review.result").
  using Entries = std::vector<std::pair<std::string, support::Place>>;
  Entries entries;
  const Node* legacyScript = nullptr;  // null for a template paper
  std::string_view input;              // the bytes the tree was read from
};

// Template format (template.cpp).
// Problems go to sink; metadataComplete tells whether every metadata entry
// the page carries was read (only then are the metadata rules worth running
// after a problem was collected).
// The places of the metadata entries it read go to places.
Status parseV3(const Node* head, const Node* body,
               const Node* html, const Node* title, const MetaFields& metaFields,
               Document& document, Sink& sink, bool& metadataComplete, MetadataPlaces& places);

// Legacy format (legacy.cpp): the visitor run over the whole tree.
// Problems go to sink; the subtree of a foreign element is not visited (the
// structure rules refused it already).
Status validateLegacy(const Node* root, const Node* metadataScript, Sink& sink);

// Metadata (metadata.cpp); may rewrite "subject". A refusal is placed at the
// element that holds the refused value, as places tells.
Status validateMetadata(support::Map& metadata, const MetadataPlaces& places = {});
// The same, reporting every refused entry to sink.
Status validateMetadata(support::Map& metadata, const MetadataPlaces& places, Sink& sink);

// Where a refusal's place stands in bytes: the attribute whose name begins
// where the place says (its name and value), else the tag at its offset,
// the byte that is not UTF-8 (or a NUL), or the text that starts there (up
// to the next tag, without the white space before it).
struct Span {
  bool placed = false;
  std::size_t offset = 0;
  std::size_t end = 0;
};
Span spanOf(std::string_view bytes, const support::Place& place);

// Parse's checks for Check (paper.cpp): problems go to sink, nothing but the
// verdict is kept, and bytes, which the parse holds meanwhile, is given back
// unchanged.
Result<Document> checkBytes(std::string& bytes, Sink& sink);

// References (reference.cpp). ok with an empty optional: a plain external link.
Result<std::optional<Reference>> reference(const Node* element, std::string_view section);
// Whether a paper or attachment reference's pinned digest begins with the six
// hex digits its target's name carries (true for any other kind).
bool digestMatchesName(const Reference& reference);

}  // namespace paper
