// Format rules called by Parse; internal to the paper package.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "paper/paper.h"

namespace paper {

using MetaFields = std::map<std::string, std::string, std::less<>>;

// Places of refusals (tree.cpp). The place of a node is where its start tag,
// or its text, begins in the input; a node the tree builder made without a
// token of its own has none, and neither has a null node.
support::Place placeOf(const Node* node);
// The place of node's attribute (one of node->attributes).
support::Place placeOf(const Node* node, const html::Attribute& attribute);
// A refusal at node.
support::Error refuse(const Node* node, std::string message);
// A refusal about node's first attribute with this key; at node when it has
// none.
support::Error refuse(const Node* node, std::string_view key, std::string message);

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
// refusal of validateMetadata: the template's meta fields and elements, or
// the legacy metadata script.
struct MetadataPlaces {
  const Document* document = nullptr;
  const Node* legacyScript = nullptr;  // null for a template paper
};

// Template format (template.cpp).
Status parseV3(const Node* root, const Node* head, const Node* body,
               const Node* html, const Node* title, const MetaFields& metaFields,
               Document& document);

// Legacy format (legacy.cpp): the visitor run over the whole tree.
std::function<Status(const Node*)> validateLegacy(const Node* metadataScript);

// Metadata (metadata.cpp); may rewrite "subject". A refusal is placed at the
// element that holds the refused value, as places tells.
Status validateMetadata(support::Map& metadata, const MetadataPlaces& places = {});

// References (reference.cpp). ok with an empty optional: a plain external link.
Result<std::optional<Reference>> reference(const Node* element, std::string_view section);

}  // namespace paper
