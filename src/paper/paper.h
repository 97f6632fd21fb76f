// The paper format: the validated Document, its references, and Parse.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/html.h"
#include "support/result.h"
#include "support/value.h"

namespace paper {

using support::Result;
using support::Status;
using support::html::Node;

inline constexpr std::array<std::string_view, 6> sectionNames = {
    "title", "keywords", "abstract", "conclusion", "argument", "audit"};

struct Reference {
  std::string Source;
  std::string Target;
  std::string Strength;
  std::string Fragment;
  std::string Label;
  std::string Kind;
  std::string Section;
  std::string SHA256;
};

// A Reference as a JSON record with its fields in declared order; strength
// and sha256 are left out when empty.
support::Value toValue(const Reference& reference);

struct Document {
  support::Map Metadata;
  std::map<std::string, std::string, std::less<>> Sections;
  std::map<std::string, std::string, std::less<>> Text;
  std::map<std::string, bool, std::less<>> IDs;
  std::vector<Reference> References;
  // Section name to its section element; points into tree.
  std::map<std::string, const Node*, std::less<>> nodes;
  std::unique_ptr<support::html::Tree> tree;
};

Result<Document> Parse(std::string_view bytes);

// Tree helpers shared by the format rules and the readers.
std::string_view attr(const Node* node, std::string_view key);
bool has(const Node* node, std::string_view key);
std::vector<const Node*> elements(const Node* node);
bool contains(const std::vector<std::string_view>& list, std::string_view s);
template <class Visit>
Status walk(const Node* node, const Visit& visit) {
  if (Status s = visit(node); !s) return s;
  for (const Node* child = node->firstChild; child; child = child->nextSibling) {
    if (Status s = walk(child, visit); !s) return s;
  }
  return Status();
}
std::string text(const Node* node);
std::string plain(const Node* node);
std::string literal(const Node* node);
Result<std::string> onlyText(const Node* node);
std::string inner(const Node* node);

}  // namespace paper
