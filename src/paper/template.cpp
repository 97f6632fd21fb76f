// The template format: head rules, body structure, the metadata it carries,
// and the vocabulary of elements and attributes allowed in the body.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "paper/rules.h"
#include "paper/vocabulary.h"
#include "support/integer.h"
#include "support/text.h"
#include "support/unicode.h"

namespace paper {
namespace {

using support::isDigit;
using html::Kind;

// ---------------------------------------------------------------------------
// Tables

// The article's sections in order: name (also its id and data-section), the
// heading it starts with, and whether text must follow the heading.
struct SectionRule {
  std::string_view name;
  std::string_view heading;
  bool needsBodyText;
};

constexpr std::array<SectionRule, 6> sectionRules = {{
    {"title",      "h1", false},
    {"keywords",   "h2", false},
    {"abstract",   "h2", true},
    {"conclusion", "h2", true},
    {"argument",   "h2", true},
    {"audit",      "h2", true},
}};

constexpr bool sectionRulesFollowSectionNames() {
  for (size_t i = 0; i < sectionNames.size(); ++i) {
    if (sectionRules[i].name != sectionNames[i]) return false;
  }
  return sectionRules.size() == sectionNames.size();
}
static_assert(sectionRulesFollowSectionNames());

bool validPositiveInteger(std::string_view value);
bool validInteger(std::string_view value);
bool validScope(std::string_view value);

// Rules on attribute values, checked once the attribute is allowed.
struct ValueRule {
  std::string_view key;
  bool (*valid)(std::string_view value);
  std::string_view message;
};

constexpr std::array<ValueRule, 6> valueRules = {{
    {"width",   validPositiveInteger, "invalid positive integer attribute"},
    {"height",  validPositiveInteger, "invalid positive integer attribute"},
    {"colspan", validPositiveInteger, "invalid positive integer attribute"},
    {"rowspan", validPositiveInteger, "invalid positive integer attribute"},
    {"start",   validInteger,         "invalid list start"},
    {"scope",   validScope,           "invalid table scope"},
}};

// The data-field values of the review list's dd elements, in pair order.

constexpr std::string_view reservedIDPrefix = "vesk-ui-";

// ---------------------------------------------------------------------------
// Small matchers

bool validInteger(std::string_view value) { return support::parseInteger(value).has_value(); }

bool validPositiveInteger(std::string_view value) {
  const auto n = support::parseInteger(value);
  return n && *n >= 1;
}

bool validScope(std::string_view value) {
  return support::inTable(tableScopes, value);
}

// One or more ASCII digits, a full stop, one or more ASCII digits.
bool validVersion(std::string_view value) {
  size_t dot = value.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == value.size()) return false;
  for (size_t i = 0; i < value.size(); ++i) {
    if (i != dot && !isDigit(value[i])) return false;
  }
  return true;
}

std::string_view metaField(const MetaFields& metaFields, std::string_view name) {
  auto found = metaFields.find(name);
  return found == metaFields.end() ? std::string_view() : std::string_view(found->second);
}

const ElementRule* elementRule(std::string_view tag) {
  for (const ElementRule& rule : elementRules) {
    if (rule.tag == tag) return &rule;
  }
  return nullptr;
}

const Node* firstElement(const Node* node) {
  for (const Node* child = node->firstChild; child; child = child->nextSibling) {
    if (child->kind == Kind::Element) return child;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Head

Status checkHead(const Node* head, const MetaFields& metaFields) {
  int charsets = 0;
  int stylesheets = 0;
  // The second charset declaration and the second stylesheet, where the
  // counts go wrong.
  const Node* extraCharset = nullptr;
  const Node* extraStylesheet = nullptr;
  for (const Node* child : elements(head)) {
    const std::string_view tag = child->data;
    if (tag == "link") {
      if (attr(child, "rel") != "stylesheet") return refuse(child, "rel", "unsupported head link");
      for (const auto& attribute : child->attributes) {
        if (!support::inWordList(stylesheetAttributes, attribute.key)) {
          return support::failAt(placeOf(child, attribute), "unsupported stylesheet attribute");
        }
      }
      if (++stylesheets == 2) extraStylesheet = child;
    } else if (tag == "meta" && has(child, "charset")) {
      if (!support::equalsIgnoreASCIICase(attr(child, "charset"), "utf-8")) {
        return refuse(child, "charset", "invalid charset");
      }
      if (child->attributes.size() != 1) return refuse(child, "invalid charset");
      if (++charsets == 2) extraCharset = child;
    } else if (tag == "meta") {
      const std::string_view name = attr(child, "name");
      if (support::findByName(metaNames, name) == nullptr || child->attributes.size() != 2 || !has(child, "content")) {
        return refuse(child, "unsupported meta field");
      }
    } else if (tag == "title") {
      if (!child->attributes.empty()) {
        return support::failAt(placeOf(child, child->attributes.front()), "title attributes unsupported");
      }
    } else {
      return refuse(child, "unsupported head element");
    }
  }
  if (charsets != 1 || metaField(metaFields, "viewport").empty() || stylesheets > 1) {
    // A missing declaration has no place.
    const Node* place = extraCharset ? extraCharset : extraStylesheet;
    if (!place && charsets == 1) place = metaElement(head, "viewport");
    constexpr std::string_view message = "expected charset, viewport and at most one stylesheet";
    if (place && place->isElement("meta") && !has(place, "charset")) {
      return refuse(place, "content", std::string(message));
    }
    return refuse(place, std::string(message));
  }
  return Status();
}

// ---------------------------------------------------------------------------
// Body structure and metadata

// Fails when a direct child of node is text that is not only white space.
Status noStrayText(const Node* node) {
  for (const Node* child = node->firstChild; child; child = child->nextSibling) {
    if (child->kind == Kind::Text && !support::unicode::isBlank(child->data)) {
      return refuse(child, "text outside required semantic fields");
    }
  }
  return Status();
}

Result<support::StringList> listValues(const Node* list) {
  if (Status s = noStrayText(list); !s) return std::move(s).takeError();
  support::StringList values;
  for (const Node* item : elements(list)) {
    if (!item->isElement("li")) return refuse(item, "metadata list requires li");
    Result<std::string> value = onlyText(item);
    if (!value) return std::move(value).takeError();
    values.push_back(std::move(value.value()));
  }
  if (values.empty()) return refuse(list, "metadata list empty");
  return values;
}

// Whether any node after the section's heading has visible text.
bool hasBodyText(const Node* heading) {
  for (const Node* child = heading->nextSibling; child; child = child->nextSibling) {
    if (hasVisibleText(child)) return true;
  }
  return false;
}

// The first two element children of node, null where it has fewer; a
// section's heading and what follows it, found without listing the rest.
std::array<const Node*, 2> firstTwoElements(const Node* node) {
  std::array<const Node*, 2> found{};
  size_t count = 0;
  for (const Node* child = node->firstChild; child && count < found.size(); child = child->nextSibling) {
    if (child->kind == Kind::Element) found[count++] = child;
  }
  return found;
}

// The elements the body walk needs to know, found by the structure steps.
struct Landmarks {
  const Node* body = nullptr;
  const Node* article = nullptr;
  std::array<const Node*, 6> sections{};
  const Node* titleHeading = nullptr;
  const Node* authorsList = nullptr;
  const Node* reviewList = nullptr;
};

Status checkArticle(Landmarks& marks) {
  std::vector<const Node*> children = elements(marks.body);
  if (children.size() != 1 || !children[0]->isElement("article")) {
    // The first element that is not the one article.
    const Node* place = children.empty()                       ? marks.body
                        : !children[0]->isElement("article") ? children[0]
                                                              : children[1];
    return refuse(place, "body must contain one article");
  }
  marks.article = children[0];
  if (Status s = noStrayText(marks.article); !s) return s;
  for (const Node* child = marks.body->firstChild; child; child = child->nextSibling) {
    if (child->kind == Kind::Text && !support::unicode::isBlank(child->data)) {
      return refuse(child, "text outside article");
    }
  }
  return Status();
}

Status checkSections(Landmarks& marks) {
  std::vector<const Node*> children = elements(marks.article);
  if (children.size() != sectionRules.size()) {
    const Node* place = children.size() > sectionRules.size() ? children[sectionRules.size()] : marks.article;
    return refuse(place, "article must contain six sections");
  }
  for (size_t i = 0; i < sectionRules.size(); ++i) {
    const SectionRule& rule = sectionRules[i];
    const Node* section = children[i];
    if (!section->isElement("section") || attr(section, "data-section") != rule.name ||
        attr(section, "id") != rule.name) {
      return refuse(section, "invalid section order or anchors");
    }
    const std::array<const Node*, 2> parts = firstTwoElements(section);
    if (!parts[1] || parts[0]->data != rule.heading) {
      return refuse(section, "section must start with heading and contain body");
    }
    const Node* heading = parts[0];
    if (section->attributes.size() != 2) {
      for (const auto& attribute : section->attributes) {
        if (attribute.key != "id" && attribute.key != "data-section") {
          return support::failAt(placeOf(section, attribute), "section only permits id and data-section");
        }
      }
      return refuse(section, "section only permits id and data-section");
    }
    if (rule.needsBodyText && !hasBodyText(heading)) {
      return refuse(section, "section body must not be empty");
    }
    marks.sections[i] = section;
  }
  return Status();
}

Status checkTitle(Landmarks& marks, const Node* title, support::Map& metadata) {
  const Node* section = marks.sections[0];
  if (Status s = noStrayText(section); !s) return s;
  std::vector<const Node*> parts = elements(section);
  if (parts.size() != 2 || !parts[1]->isElement("ul") || attr(parts[1], "data-field") != "authors") {
    return refuse(section, "title section requires h1 and authors list");
  }
  marks.titleHeading = parts[0];
  marks.authorsList = parts[1];
  Result<std::string> heading = onlyText(marks.titleHeading);
  if (!heading) return std::move(heading).takeError();
  Result<std::string> headTitle = onlyText(title);
  if (!headTitle || headTitle.value() != heading.value()) return refuse(title, "head title differs from h1");
  metadata["title"] = std::move(heading.value());
  Result<support::StringList> authors = listValues(marks.authorsList);
  if (!authors) return std::move(authors).takeError();
  metadata["authors"] = std::move(authors.value());
  return Status();
}

Status checkKeywords(const Landmarks& marks, support::Map& metadata) {
  const Node* section = marks.sections[1];
  if (Status s = noStrayText(section); !s) return s;
  std::vector<const Node*> parts = elements(section);
  if (parts.size() != 2 || !parts[1]->isElement("ul")) return refuse(section, "keywords must be one list");
  Result<support::StringList> keywords = listValues(parts[1]);
  if (!keywords) return std::move(keywords).takeError();
  metadata["keywords"] = std::move(keywords.value());
  return Status();
}

Status checkAudit(Landmarks& marks, support::Map& metadata) {
  std::vector<const Node*> collected;
  Status walked = walk(marks.sections[5], [&collected](const Node* node) {
    if (node->kind == Kind::Element && attr(node, "data-field") == "review") {
      collected.push_back(node);
    }
    return Status();
  });
  if (!walked) return walked;
  if (collected.size() != 1 || !collected[0]->isElement("dl")) {
    const Node* place = collected.empty() ? marks.sections[5] : collected[collected.size() > 1 ? 1 : 0];
    return refuse(place, "audit requires one review list");
  }
  marks.reviewList = collected[0];
  if (Status s = noStrayText(marks.reviewList); !s) return s;
  std::vector<const Node*> parts = elements(marks.reviewList);
  if (parts.size() != 2 * reviewFields.size()) return refuse(marks.reviewList, "review requires three dt/dd pairs");
  support::Map review;
  for (size_t i = 0; i < reviewFields.size(); ++i) {
    const Node* term = parts[2 * i];
    const Node* value = parts[2 * i + 1];
    if (!term->isElement("dt") || !value->isElement("dd") ||
        attr(value, "data-field") != reviewFields[i]) {
      return refuse(term->isElement("dt") ? value : term, "invalid review fields");
    }
    Result<std::string> text = onlyText(value);
    if (!text) return std::move(text).takeError();
    review[std::string(reviewFields[i])] = std::move(text.value());
  }
  metadata["review"] = std::move(review);
  return Status();
}

Status checkPeriod(const Node* root, const MetaFields& metaFields, support::Map& metadata) {
  if (metaField(metaFields, "vesk-type") == "newsletter") {
    support::Map period;
    for (const MetaName& meta : metaNames) {
      if (meta.fills == Fills::PeriodEntry) {
        period[std::string(meta.key)] = std::string(metaField(metaFields, meta.name));
      }
    }
    metadata["period"] = std::move(period);
    return Status();
  }
  for (const MetaName& meta : metaNames) {
    if (meta.fills == Fills::PeriodEntry && !metaField(metaFields, meta.name).empty()) {
      return refuse(metaElement(root, meta.name), "content", "period only permitted for newsletter");
    }
  }
  return Status();
}

// ---------------------------------------------------------------------------
// Element walk

Status checkDataField(const Landmarks& marks, const Node* element, const html::Attribute& attribute) {
  const std::string_view value = attribute.value;
  if (element == marks.authorsList && value == "authors") return Status();
  if (element == marks.reviewList && value == "review") return Status();
  if (element->isElement("dd") && element->parent == marks.reviewList) {
    if (support::inTable(reviewFields, value)) return Status();
  }
  return support::failAt(placeOf(element, attribute), "invalid data-field position");
}

Status checkAttributes(const Landmarks& marks, const Node* element, const ElementRule& rule) {
  for (const auto& attribute : element->attributes) {
    const std::string_view key = attribute.key;
    if (support::inWordList(globalAttributes, key)) continue;
    if (key == "data-field") {
      if (Status s = checkDataField(marks, element, attribute); !s) return s;
      continue;
    }
    if (!support::inWordList(rule.attributes, key)) {
      return support::failAt(placeOf(element, attribute), "unsupported attribute " + std::string(key));
    }
    for (const ValueRule& value : valueRules) {
      if (value.key == key && !value.valid(attribute.value)) {
        return support::failAt(placeOf(element, attribute), std::string(value.message));
      }
    }
  }
  return Status();
}

Status checkNode(const Landmarks& marks, const Node* node) {
  if (node->kind != Kind::Element) return Status();
  if (node == marks.body) {
    if (!node->attributes.empty()) {
      return support::failAt(placeOf(node, node->attributes.front()), "body attributes unsupported");
    }
    return Status();
  }
  const std::string_view tag = node->data;
  const ElementRule* rule = elementRule(tag);
  if (!rule) return refuse(node, "unsupported element " + std::string(tag));
  if (attr(node, "id").starts_with(reservedIDPrefix)) return refuse(node, "id", "reserved id prefix");
  if (tag == "section" && node->parent != marks.article) {
    return refuse(node, "nested sections unsupported; use headings");
  }
  if (tag == "h1" && node != marks.titleHeading) return refuse(node, "only title may use h1");
  if (tag == "h2" && (!node->parent || !node->parent->isElement("section") ||
                      firstElement(node->parent) != node)) {
    return refuse(node, "subheadings start at h3");
  }
  if (Status s = checkAttributes(marks, node, *rule); !s) return s;
  if (tag == "img" && !has(node, "alt")) return refuse(node, "image alt required");
  return Status();
}

}  // namespace

Status parseV3(const Node* root, const Node* head, const Node* body, const Node* html,
               const Node* title, const MetaFields& metaFields, Document& document) {
  support::Map& metadata = document.Metadata;

  for (const auto& attribute : html->attributes) {
    if (attribute.key != "lang") return support::failAt(placeOf(html, attribute), "html only permits lang");
  }
  if (!head->attributes.empty()) {
    return support::failAt(placeOf(head, head->attributes.front()), "head attributes unsupported");
  }
  if (support::unicode::isBlank(attr(html, "lang"))) return refuse(html, "lang", "html lang is required");
  if (!validVersion(metaField(metaFields, "vesk-template"))) {
    return refuse(metaElement(root, "vesk-template"), "content", "invalid template version");
  }
  for (const MetaName& meta : metaNames) {
    if (meta.fills == Fills::Entry) {
      metadata[std::string(meta.key)] = std::string(metaField(metaFields, meta.name));
    }
  }
  if (Status s = checkHead(head, metaFields); !s) return s;

  Landmarks marks;
  marks.body = body;
  if (Status s = checkArticle(marks); !s) return s;
  if (Status s = checkSections(marks); !s) return s;
  if (Status s = checkTitle(marks, title, metadata); !s) return s;
  if (Status s = checkKeywords(marks, metadata); !s) return s;
  if (Status s = checkAudit(marks, metadata); !s) return s;
  if (Status s = checkPeriod(root, metaFields, metadata); !s) return s;

  return walk(body, [&marks](const Node* node) { return checkNode(marks, node); });
}

}  // namespace paper
