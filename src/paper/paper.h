// The paper format: the validated Document, its references, and Open.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/html.h"
#include "paper/check.h"
#include "support/result.h"
#include "support/value.h"

namespace paper {

using support::Result;
using support::Status;
// A node of the HTML tree a Document owns (html/html.h): its kind, tag
// name or characters, namespace, attributes, and parent, first-child,
// last-child and next-sibling links.
using html::Node;

// The closed vocabularies of a paper's metadata and links, spelled here
// once; the command line offers them as its choices.
inline constexpr std::array<std::string_view, 3> paperTypes = {"paper", "textbook", "newsletter"};
inline constexpr std::array<std::string_view, 2> cadenceNames = {"daily", "weekly"};
// The days from a newsletter period's first day to its last, for each
// cadence in the order of cadenceNames.
inline constexpr std::array<int, 2> cadenceSpans = {0, 6};
inline constexpr std::array<std::string_view, 3> citationStrengths = {"strong", "medium", "weak"};
// The fields of a review, in the order the template format lists them.
inline constexpr std::array<std::string_view, 3> reviewFields = {"reviewer", "result", "note"};

// The six sections every paper has, in the order Parse checks that each is
// present and nonempty.
inline constexpr std::array<std::string_view, 6> sectionNames = {
    "title", "keywords", "abstract", "conclusion", "argument", "audit"};

// One local link, image or stylesheet of a paper, as Parse collects it
// (plain external anchors are checked but not collected).
struct Reference {
  std::string Source;    // the citing paper's file; "" from Parse, set by the caller
  std::string Target;    // the published file ("/vesk/NAME"); "" for navigation
  std::string Strength;  // "strong", "medium" or "weak" for a paper citation, else ""
  std::string Fragment;  // the id a link points to inside its target, or ""
  std::string Label;     // the plain text of the element
  std::string Kind;      // "paper", "attachment" or "navigation"
  std::string Section;   // the section it appears in, or "stylesheet"
  std::string SHA256;    // the digest the page states for the target, or ""
  support::Place place;  // where its element stands in the input
};

// A Reference as a JSON record with its fields in declared order; strength
// and sha256 are left out when empty; the place is not printed.
support::Value toValue(const Reference& reference);

// A paper that Parse accepted.
struct Document {
  // The validated metadata, with "format_version" 2 (legacy) or 3 (template).
  support::Map Metadata;
  // Section name to the HTML of its children (inner) and to its plain text.
  std::map<std::string, std::string, std::less<>> Sections;
  std::map<std::string, std::string, std::less<>> Text;
  // Every non-empty element id of the page.
  std::map<std::string, bool, std::less<>> IDs;
  // The references of the sections in section order, then the stylesheets.
  std::vector<Reference> References;
  // Section name to its section element; points into tree.
  std::map<std::string, const Node*, std::less<>> nodes;
  std::unique_ptr<html::Tree> tree;
};

// The bounds Parse sets the HTML tree builder: five nodes per allowed
// element (100000 elements) and twice the allowed tree depth (256 levels),
// as nodes can move up after they are built. Benchmarks of the HTML adapter
// use the same.
inline constexpr html::Limits treeBuilderLimits{5 * 100000, 2 * 256};

// What Open keeps of an accepted paper:
//   Built    the tree and everything the checks found, and each section's
//            HTML and text (Sections, Text), which extract answers with;
//   Tree     the same without Sections and Text, for a caller that works
//            from the tree (read renders it, refs lists References): the
//            sections' strings would only add to its peak memory;
//   Checked  nothing but the verdict, for a caller that asks only whether a
//            page is valid.
enum class Sections { Built, Tree, Checked };

// Opens a paper: the one way both programs read one. Validates the bytes and
// builds the Document. The checks run in a fixed order and the first refusal
// is returned: the input ("paper must be UTF-8 without NUL", "paper exceeds
// 32 MiB"), the raw tags ("duplicate HTML attribute", "HTML nesting exceeds
// 256 levels", "expected exactly one html|head|body|title"), the tree ("HTML
// tree nesting exceeds 256 levels"), the structure ("expected HTML doctype",
// "foreign namespaces are unsupported", "duplicate element id", "duplicate
// meta field", "invalid or duplicate section", "missing HTML structure"), the
// format and its rules ("conflicting format markers", "unknown or missing
// paper format", the legacy and template messages), "missing nonempty
// section NAME", the metadata (validateMetadata in rules.h), then the
// references.
//
// In two halves: one HTML library parse gives the raw tokens and the tree,
// then the checks run on the tree, whose strings are still the library's,
// while the bytes stay whole. A paper accepted with Sections::Built or Tree takes
// the bytes: their storage takes the tree's strings (html::Tree::settle) and
// bytes is left empty, so that nothing is held twice while the paper is
// read. On a refusal, and with Sections::Checked, bytes is left as it was,
// for locating the refusal or the warnings and digesting the input; the
// document of Sections::Checked keeps no tree (tree and nodes are empty).
// Once the paper is accepted, the allocator's free memory goes back to the
// kernel (support/memory.h).
Result<Document> Open(std::string& bytes, Sections sections = Sections::Built);

// Open for a caller that keeps its bytes (a copy is opened) or drops them.
Result<Document> Parse(std::string_view bytes);
Result<Document> Parse(std::string&& bytes);

// A refusal of Parse carries the place in the input it concerns, where it
// has one: the start of the offending start tag, of the attribute when the
// rule is about one attribute, of the text for a text rule, the byte for the
// input check. Refusals about something absent (a missing section or
// structure element, a doubled format marker, an element the tree builder
// made without a tag of its own) have none.

// The location (Location, check.h: lines end at LF, CR LF or a lone CR) of
// place in bytes, the very input that Open refused, at the attribute it
// names where it names one; nothing
// when the place is unknown or lies outside bytes.
std::optional<Location> locate(std::string_view bytes, const support::Place& place);

// Tree helpers shared by the format rules and the readers. None of them
// changes the tree. The recursive ones (walk, text, plain, literal, inner)
// recurse once per tree level: run them only on trees whose depth Parse has
// bounded (at most 256 levels below the document).

// The value of node's first attribute whose key is exactly key (whatever its
// namespace), or "" when there is none: an absent attribute and an empty one
// look alike here; has tells them apart.
std::string_view attr(const Node* node, std::string_view key);
// Whether node has an attribute with this key, whatever its value.
bool has(const Node* node, std::string_view key);
// node's element children in order; text, comment and doctype children are
// left out.
std::vector<const Node*> elements(const Node* node);
// Depth-first pre-order traversal: visit(node) first, then each child's
// subtree from first to last. The first failing visit ends the walk and its
// Status is returned unchanged; a visitor cannot skip a subtree.
template <class Visit>
Status walk(const Node* node, const Visit& visit) {
  if (Status s = visit(node); !s) return s;
  for (const Node* child = node->firstChild; child; child = child->nextSibling) {
    if (Status s = walk(child, visit); !s) return s;
  }
  return Status();
}

// Five ways to get a node's text, from the rendered to the raw:
//
// text: what a reader sees. The characters of the text nodes in document
//   order, leaving out everything inside script, style and template; after
//   each child element named p, section, h1 to h6, li, dt, dd, tr or br one
//   line feed is added (a node adds none for itself: text of <p>a</p> is
//   "a", of <div><p>a</p></div> it is "a\n"). Comments add nothing.
std::string text(const Node* node);
// plain: text with every run of Unicode White_Space (no-break space
//   included) replaced by one space and none at either end; "" when nothing
//   visible. Section text, reference labels and the template's text rules.
std::string plain(const Node* node);
// literal: every character of every text node below node in document order,
//   script, style and template contents included, nothing added or
//   collapsed; comments add nothing. JSON and meta values, code in Markdown.
std::string literal(const Node* node);
// onlyText: literal of a node whose children are all text nodes, with Unicode
//   White_Space trimmed at both ends (inner spaces kept). Fails with
//   "metadata values must contain text only" when a child is an element or a
//   comment, else with "metadata values must not be empty" when nothing is
//   left. Template metadata values.
Result<std::string> onlyText(const Node* node);
// inner: the HTML serialisation of node's children, as extract prints a
//   section: text escaped (& ' < > " and carriage return as &amp; &#39; &lt;
//   &gt; &#34; &#13;) except inside script, style, xmp, iframe, noembed,
//   noframes, noscript and plaintext; attributes in order as
//   key="escaped value" (prefixed "ns:" for foreign ones); void elements
//   closed with "/>"; a leading line feed of pre, listing and textarea
//   doubled; comments as <!--...--> with & and a leading or "!"/"-"-preceded
//   ">" escaped.
std::string inner(const Node* node);

}  // namespace paper
