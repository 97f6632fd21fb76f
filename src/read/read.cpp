// Reading levels and single sections as Markdown; sections as text or HTML.
#include "read/read.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "read/markdown.h"
#include "support/text.h"

namespace vesk::read {
namespace {

struct Level {
  std::string_view name;
  std::size_t count;  // sections taken from the front of sectionNames
};

constexpr Level levels[] = {
    {levelNames[0], 3}, {levelNames[1], 4}, {levelNames[2], 5}, {levelNames[3], 6}, {levelNames[4], 6},
};
static_assert(std::size(levels) == levelNames.size());

bool isSection(std::string_view name) {
  return std::find(paper::sectionNames.begin(), paper::sectionNames.end(), name) !=
         paper::sectionNames.end();
}

// Room for a section's Markdown: twice about the size of its HTML (its
// texts, its attribute names and values, and the tags of its elements),
// which the Markdown is rarely longer than; the escapes and references the
// source spells out are not counted, hence the margin. Reserved storage that
// is never written costs no memory, while outgrowing it costs a copy and a
// fault for every page of the new storage.
std::size_t markdownRoom(const html::Node* section) {
  std::size_t size = 0;
  for (html::PreOrder walk(section); !walk.done(); walk.next()) {
    const html::Node* node = walk.node();
    if (node->kind != html::Kind::Element) {
      size += node->data.size();
      continue;
    }
    size += 2 * node->data.size() + 5;  // <name></name>
    for (const html::Attribute& a : node->attributes()) size += a.key.size() + a.value.size() + 4;
  }
  return 2 * size;
}

}  // namespace

support::Result<support::Map> Read(const paper::Document* document, std::string_view level,
                                   std::string_view section) {
  if (!document) return support::fail("paper is required");
  if (level.empty()) level = "overview";
  const Level* found = support::findByName(levels, level);
  if (found == nullptr) return support::fail("unknown reading level");

  std::vector<std::string_view> names;
  if (!section.empty()) {
    if (!isSection(section)) return support::fail("unknown paper section");
    names.push_back(section);
  } else {
    names.assign(paper::sectionNames.begin(),
                 paper::sectionNames.begin() + static_cast<std::ptrdiff_t>(found->count));
  }

  RenderState state;
  support::List sections;
  for (std::string_view name : names) {
    auto node = document->nodes.find(name);
    if (node == document->nodes.end() || !node->second) {
      return support::fail("missing paper section");
    }
    auto markdown = renderSection(node->second, state, markdownRoom(node->second));
    if (!markdown) return std::move(markdown).takeError();
    support::Map entry;
    entry.emplace("section", std::string(name));
    entry.emplace("content", std::move(markdown).value());
    sections.emplace_back(std::move(entry));
  }

  support::Map result;
  result.emplace("format", "markdown");
  result.emplace("level", std::string(level));
  result.emplace("metadata", document->Metadata);
  result.emplace("sections", std::move(sections));
  return result;
}

namespace {

// The stored string Extract answers with (const when the document is), or
// nullptr when that answer is the keywords' metadata value; fails as Extract
// does.
template <class Doc>
auto extracted(Doc& document, std::string_view section, std::string_view format)
    -> support::Result<decltype(&document.Text.begin()->second)> {
  using Pointer = decltype(&document.Text.begin()->second);
  if (!isSection(section)) return support::fail("unknown paper section");
  auto* source = &document.Text;
  if (format == "html") {
    source = &document.Sections;
  } else if (!format.empty() && format != "text") {
    return support::fail("unknown extraction format");
  } else if (section == "keywords") {
    return Pointer(nullptr);
  }
  auto found = source->find(section);
  if (found == source->end()) return support::fail("missing paper section");
  return &found->second;
}

support::Value keywords(const paper::Document& document) {
  auto found = document.Metadata.find("keywords");
  return found == document.Metadata.end() ? support::Value(nullptr) : found->second;
}

}  // namespace

support::Result<support::Value> Extract(const paper::Document* document,
                                        std::string_view section, std::string_view format) {
  if (!document) return support::fail("unknown paper section");
  auto text = extracted(*document, section, format);
  if (!text) return std::move(text).takeError();
  if (!*text) return keywords(*document);
  return support::Value(**text);
}

support::Result<support::Value> Extract(paper::Document&& document, std::string_view section,
                                        std::string_view format) {
  auto text = extracted(document, section, format);
  if (!text) return std::move(text).takeError();
  if (!*text) return keywords(document);
  return support::Value(std::move(**text));
}

}  // namespace vesk::read
