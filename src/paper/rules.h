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

// Template format (template.cpp).
Status parseV3(const Node* root, const Node* head, const Node* body,
               const Node* html, const Node* title, const MetaFields& metaFields,
               Document& document);

// Legacy format (legacy.cpp): the visitor run over the whole tree.
std::function<Status(const Node*)> validateLegacy(const Node* metadataScript);

// Metadata (metadata.cpp); may rewrite "subject".
Status validateMetadata(support::Map& metadata);

// References (reference.cpp). ok with an empty optional: a plain external link.
Result<std::optional<Reference>> reference(const Node* element, std::string_view section);

}  // namespace paper
