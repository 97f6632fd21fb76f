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
  return found == metaFields.end() ? std::string_view() : std::string_view(found->second.content);
}

// The first meta element named name, or null.
const Node* metaFieldElement(const MetaFields& metaFields, std::string_view name) {
  auto found = metaFields.find(name);
  return found == metaFields.end() ? nullptr : found->second.element;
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

// Every child of the head, then the declarations it must hold. A refused
// child is one problem: the rules after its first fault are not run on it.
Status checkHead(const Node* head, const MetaFields& metaFields, Sink& sink) {
  int charsets = 0;
  int stylesheets = 0;
  // The second charset declaration and the second stylesheet, where the
  // counts go wrong.
  const Node* extraCharset = nullptr;
  const Node* extraStylesheet = nullptr;
  for (const Node* child : elements(head)) {
    const std::string_view tag = child->data;
    if (tag == "link") {
      if (attr(child, "rel") != "stylesheet") {
        if (Status s = sink.report(refuse(child, "rel", "unsupported head link")); !s) return s;
        continue;
      }
      for (const auto& attribute : child->attributes()) {
        if (!support::inWordList(stylesheetAttributes, attribute.key)) {
          if (Status s = sink.report(support::failAt(placeOf(child, attribute), "unsupported stylesheet attribute")); !s) {
            return s;
          }
        }
      }
      if (++stylesheets == 2) extraStylesheet = child;
    } else if (tag == "meta" && has(child, "charset")) {
      // A refused declaration still counts as the page's charset.
      if (++charsets == 2) extraCharset = child;
      if (!support::equalsIgnoreASCIICase(attr(child, "charset"), "utf-8")) {
        if (Status s = sink.report(refuse(child, "charset", "invalid charset")); !s) return s;
      } else if (child->attributes().size() != 1) {
        if (Status s = sink.report(refuse(child, "invalid charset")); !s) return s;
      }
    } else if (tag == "meta") {
      const std::string_view name = attr(child, "name");
      if (support::findByName(metaNames, name) == nullptr || child->attributes().size() != 2 || !has(child, "content")) {
        if (Status s = sink.report(refuse(child, "unsupported meta field")); !s) return s;
      }
    } else if (tag == "title") {
      if (!child->attributes().empty()) {
        if (Status s = sink.report(support::failAt(placeOf(child, child->attributes().front()), "title attributes unsupported")); !s) {
          return s;
        }
      }
    } else {
      if (Status s = sink.report(refuse(child, "unsupported head element")); !s) return s;
    }
  }
  if (charsets != 1 || metaField(metaFields, "viewport").empty() || stylesheets > 1) {
    // A missing declaration has no place.
    const Node* place = extraCharset ? extraCharset : extraStylesheet;
    if (!place && charsets == 1) place = metaElement(head, "viewport");
    constexpr std::string_view message = "expected charset, viewport and at most one stylesheet";
    if (place && place->isElement("meta") && !has(place, "charset")) {
      return sink.report(refuse(place, "content", std::string(message)));
    }
    return sink.report(refuse(place, std::string(message)));
  }
  return Status();
}

// ---------------------------------------------------------------------------
// Body structure and metadata

// Each direct child of node that is text other than white space, at its
// first visible character.
Status noStrayText(const Node* node, Sink& sink, std::string_view message = "text outside required semantic fields") {
  for (const Node* child = node->firstChild; child; child = child->nextSibling) {
    if (child->kind == Kind::Text && !support::unicode::isBlank(child->data)) {
      if (Status s = sink.report(support::failAt(visibleTextPlace(child, sink), std::string(message))); !s) return s;
    }
  }
  return Status();
}

// The values of a metadata list; complete turns false when a problem was
// collected.
Status listValues(const Node* list, Sink& sink, support::StringList& values, bool& complete) {
  const size_t before = sink.count();
  if (Status s = noStrayText(list, sink); !s) return s;
  bool items = false;
  for (const Node* item : elements(list)) {
    items = true;
    if (!item->isElement("li")) {
      if (Status s = sink.report(refuse(item, "metadata list requires li")); !s) return s;
      continue;
    }
    Result<std::string> value = onlyText(item);
    if (!value) {
      if (Status s = sink.report(std::move(value).takeError()); !s) return s;
      continue;
    }
    values.push_back(std::move(value.value()));
  }
  if (!items) {
    if (Status s = sink.report(refuse(list, "metadata list empty")); !s) return s;
  }
  if (sink.count() != before) complete = false;
  return Status();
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

// The elements the body walk needs to know, found by the structure steps;
// null where a step found a problem instead.
struct Landmarks {
  const Node* body = nullptr;
  const Node* article = nullptr;
  std::array<const Node*, 6> sections{};
  const Node* titleHeading = nullptr;
  const Node* authorsList = nullptr;
  const Node* reviewList = nullptr;
  const Node* reviewResult = nullptr;  // the review list's result value
  // The node whose place an unsupported element the tree builder made has
  // taken: its own unsupported element is the same problem.
  const Node* standIn = nullptr;
};

Status checkArticle(Landmarks& marks, Sink& sink) {
  std::vector<const Node*> children = elements(marks.body);
  if (children.size() != 1 || !children[0]->isElement("article")) {
    // The first element that is not the one article.
    const Node* place = children.empty()                       ? marks.body
                        : !children[0]->isElement("article") ? children[0]
                                                              : children[1];
    sink.sectionReported.fill(true);
    return sink.report(refuse(place, "body must contain one article"));
  }
  marks.article = children[0];
  if (Status s = noStrayText(marks.article, sink); !s) return s;
  return noStrayText(marks.body, sink, "text outside article");
}

Status checkSections(Landmarks& marks, Sink& sink) {
  std::vector<const Node*> children = elements(marks.article);
  if (children.size() != sectionRules.size()) {
    const Node* place = children.size() > sectionRules.size() ? children[sectionRules.size()] : marks.article;
    sink.sectionReported.fill(true);
    return sink.report(refuse(place, "article must contain six sections"));
  }
  for (size_t i = 0; i < sectionRules.size(); ++i) {
    const SectionRule& rule = sectionRules[i];
    const Node* section = children[i];
    if (!section->isElement("section") || attr(section, "data-section") != rule.name ||
        attr(section, "id") != rule.name) {
      sink.sectionReported[i] = true;
      if (Status s = sink.report(refuse(section, "invalid section order or anchors")); !s) return s;
      continue;
    }
    const std::array<const Node*, 2> parts = firstTwoElements(section);
    const bool headed = parts[1] && parts[0]->data == rule.heading;
    if (!headed) {
      if (Status s = sink.report(refuse(section, "section must start with heading and contain body")); !s) return s;
    }
    if (section->attributes().size() != 2) {
      bool placed = false;
      for (const auto& attribute : section->attributes()) {
        if (attribute.key != "id" && attribute.key != "data-section") {
          if (Status s = sink.report(support::failAt(placeOf(section, attribute), "section only permits id and data-section")); !s) {
            return s;
          }
          placed = true;
        }
      }
      if (!placed) {
        if (Status s = sink.report(refuse(section, "section only permits id and data-section")); !s) return s;
      }
    }
    if (!headed) continue;
    if (rule.needsBodyText && !hasBodyText(parts[0])) {
      if (Status s = sink.report(refuse(section, "section body must not be empty")); !s) return s;
    }
    marks.sections[i] = section;
  }
  return Status();
}

Status checkTitle(Landmarks& marks, const Node* title, support::Map& metadata, Sink& sink, bool& complete) {
  const Node* section = marks.sections[0];
  if (!section) {
    complete = false;
    return Status();
  }
  if (Status s = noStrayText(section, sink); !s) return s;
  std::vector<const Node*> parts = elements(section);
  marks.titleHeading = parts[0];
  if (parts.size() != 2 || !parts[1]->isElement("ul") || attr(parts[1], "data-field") != "authors") {
    // The child that is not the authors list, else the section that lacks it.
    const Node* place = parts.size() > 2 ? parts[2] : parts.size() == 2 ? parts[1] : section;
    if (parts.size() > 2 && (!parts[1]->isElement("ul") || attr(parts[1], "data-field") != "authors")) place = parts[1];
    complete = false;
    return sink.report(refuse(place, "title section requires h1 and authors list"));
  }
  marks.authorsList = parts[1];
  Result<std::string> heading = onlyText(marks.titleHeading);
  if (!heading) {
    complete = false;
    if (Status s = sink.report(std::move(heading).takeError()); !s) return s;
  } else {
    Result<std::string> headTitle = onlyText(title);
    if (!headTitle || headTitle.value() != heading.value()) {
      if (Status s = sink.report(refuse(title, "head title differs from h1")); !s) return s;
    }
    metadata["title"] = std::move(heading.value());
  }
  support::StringList authors;
  if (Status s = listValues(marks.authorsList, sink, authors, complete); !s) return s;
  metadata["authors"] = std::move(authors);
  return Status();
}

Status checkKeywords(const Landmarks& marks, support::Map& metadata, Sink& sink, bool& complete) {
  const Node* section = marks.sections[1];
  if (!section) {
    complete = false;
    return Status();
  }
  if (Status s = noStrayText(section, sink); !s) return s;
  std::vector<const Node*> parts = elements(section);
  if (parts.size() != 2 || !parts[1]->isElement("ul")) {
    const Node* place = parts.size() < 2 ? section : !parts[1]->isElement("ul") ? parts[1] : parts[2];
    complete = false;
    return sink.report(refuse(place, "keywords must be one list"));
  }
  support::StringList keywords;
  if (Status s = listValues(parts[1], sink, keywords, complete); !s) return s;
  metadata["keywords"] = std::move(keywords);
  return Status();
}

Status checkAudit(Landmarks& marks, support::Map& metadata, Sink& sink, bool& complete) {
  if (!marks.sections[5]) {
    complete = false;
    return Status();
  }
  std::vector<const Node*> collected;
  for (html::PreOrder walk(marks.sections[5]); !walk.done(); walk.next()) {
    const Node* node = walk.node();
    if (node->kind == Kind::Element && attr(node, "data-field") == "review") collected.push_back(node);
  }
  if (collected.size() != 1 || !collected[0]->isElement("dl")) {
    const Node* place = collected.empty() ? marks.sections[5] : collected[collected.size() > 1 ? 1 : 0];
    complete = false;
    return sink.report(refuse(place, "audit requires one review list"));
  }
  marks.reviewList = collected[0];
  const size_t before = sink.count();
  if (Status s = noStrayText(marks.reviewList, sink); !s) return s;
  std::vector<const Node*> parts = elements(marks.reviewList);
  if (parts.size() != 2 * reviewFields.size()) {
    complete = false;
    return sink.report(refuse(marks.reviewList, "review requires three dt/dd pairs"));
  }
  support::Map review;
  for (size_t i = 0; i < reviewFields.size(); ++i) {
    const Node* term = parts[2 * i];
    const Node* value = parts[2 * i + 1];
    if (!term->isElement("dt") || !value->isElement("dd") ||
        attr(value, "data-field") != reviewFields[i]) {
      if (Status s = sink.report(refuse(term->isElement("dt") ? value : term, "invalid review fields")); !s) return s;
      continue;
    }
    Result<std::string> text = onlyText(value);
    if (!text) {
      if (Status s = sink.report(std::move(text).takeError()); !s) return s;
      continue;
    }
    if (reviewFields[i] == "result") marks.reviewResult = value;
    review[std::string(reviewFields[i])] = std::move(text.value());
  }
  if (sink.count() != before) complete = false;
  metadata["review"] = std::move(review);
  return Status();
}

Status checkPeriod(const MetaFields& metaFields, support::Map& metadata, Sink& sink, MetadataPlaces& places) {
  if (metaField(metaFields, "vesk-type") == "newsletter") {
    support::Map period;
    for (const MetaName& meta : metaNames) {
      if (meta.fills == Fills::PeriodEntry) {
        period[std::string(meta.key)] = std::string(metaField(metaFields, meta.name));
        places.entries.emplace_back("period." + std::string(meta.key),
                                    placeOf(metaFieldElement(metaFields, meta.name), "content"));
      }
    }
    metadata["period"] = std::move(period);
    return Status();
  }
  for (const MetaName& meta : metaNames) {
    if (meta.fills == Fills::PeriodEntry && !metaField(metaFields, meta.name).empty()) {
      if (Status s = sink.report(refuse(metaFieldElement(metaFields, meta.name), "content",
                                        "period only permitted for newsletter"));
          !s) {
        return s;
      }
    }
  }
  return Status();
}

// ---------------------------------------------------------------------------
// Element walk

Status checkDataField(const Landmarks& marks, const Node* element, const html::Attribute& attribute, Sink& sink) {
  // Without the lists the structure rules refused, positions cannot be told.
  if (!marks.authorsList || !marks.reviewList) return Status();
  const std::string_view value = attribute.value;
  if (element == marks.authorsList && value == "authors") return Status();
  if (element == marks.reviewList && value == "review") return Status();
  if (element->isElement("dd") && element->parent == marks.reviewList) {
    if (support::inTable(reviewFields, value)) return Status();
  }
  return sink.report(support::failAt(placeOf(element, attribute), "invalid data-field position"));
}

Status checkAttributes(const Landmarks& marks, const Node* element, const ElementRule& rule, Sink& sink) {
  for (const auto& attribute : element->attributes()) {
    const std::string_view key = attribute.key;
    if (support::inWordList(globalAttributes, key)) continue;
    if (key == "data-field") {
      if (Status s = checkDataField(marks, element, attribute, sink); !s) return s;
      continue;
    }
    if (!support::inWordList(rule.attributes, key)) {
      if (Status s = sink.report(support::failAt(placeOf(element, attribute), "unsupported attribute " + std::string(key)),
                                 element->data);
          !s) {
        return s;
      }
      continue;
    }
    for (const ValueRule& value : valueRules) {
      if (value.key == key && !value.valid(attribute.value)) {
        if (Status s = sink.report(support::failAt(placeOf(element, attribute), std::string(value.message))); !s) return s;
      }
    }
  }
  return Status();
}

// The rules of one element of the body. An unsupported element is one
// problem: its attributes are not looked at. The rules about places in the
// structure run only where the structure steps found their landmarks.
Status checkNode(Landmarks& marks, const Node* node, Sink& sink) {
  if (node == marks.body) {
    if (!node->attributes().empty()) {
      return sink.report(support::failAt(placeOf(node, node->attributes().front()), "body attributes unsupported"));
    }
    return Status();
  }
  const std::string_view tag = node->data;
  const ElementRule* rule = elementRule(tag);
  if (!rule) {
    const Node* place = node;
    if (node->offset == Node::noOffset) {
      // At the tag that caused it, which is then not refused again.
      place = placedDescendant(node);
      if (place != nullptr && place == marks.standIn) return Status();
      marks.standIn = place;
    } else if (node == marks.standIn) {
      return Status();
    }
    return sink.report(refuse(place, "unsupported element " + std::string(tag)));
  }
  if (attr(node, "id").starts_with(reservedIDPrefix)) {
    if (Status s = sink.report(refuse(node, "id", "reserved id prefix")); !s) return s;
  }
  if (tag == "section" && marks.article && node->parent != marks.article) {
    if (Status s = sink.report(refuse(node, "nested sections unsupported; use headings")); !s) return s;
  }
  if (tag == "h1" && marks.titleHeading && node != marks.titleHeading) {
    if (Status s = sink.report(refuse(node, "only title may use h1")); !s) return s;
  }
  if (tag == "h2" && (!node->parent || !node->parent->isElement("section") ||
                      firstElement(node->parent) != node)) {
    if (Status s = sink.report(refuse(node, "subheadings start at h3")); !s) return s;
  }
  if (Status s = checkAttributes(marks, node, *rule, sink); !s) return s;
  if (tag == "img" && !has(node, "alt")) return sink.report(refuse(node, "image alt required"));
  return Status();
}

}  // namespace

Status parseV3(const Node* head, const Node* body, const Node* html,
               const Node* title, const MetaFields& metaFields, Document& document, Sink& sink,
               bool& metadataComplete, MetadataPlaces& places) {
  support::Map& metadata = document.Metadata;

  for (const auto& attribute : html->attributes()) {
    if (attribute.key != "lang") {
      if (Status s = sink.report(support::failAt(placeOf(html, attribute), "html only permits lang")); !s) return s;
    }
  }
  if (!head->attributes().empty()) {
    if (Status s = sink.report(support::failAt(placeOf(head, head->attributes().front()), "head attributes unsupported")); !s) {
      return s;
    }
  }
  if (support::unicode::isBlank(attr(html, "lang"))) {
    if (Status s = sink.report(refuse(html, "lang", "html lang is required")); !s) return s;
  }
  if (!validVersion(metaField(metaFields, "vesk-template"))) {
    if (Status s = sink.report(refuse(metaFieldElement(metaFields, "vesk-template"), "content", "invalid template version"));
        !s) {
      return s;
    }
  }
  for (const MetaName& meta : metaNames) {
    if (meta.fills == Fills::Entry) {
      metadata[std::string(meta.key)] = std::string(metaField(metaFields, meta.name));
      places.entries.emplace_back(meta.key, placeOf(metaFieldElement(metaFields, meta.name), "content"));
    }
  }
  if (Status s = checkHead(head, metaFields, sink); !s) return s;

  Landmarks marks;
  marks.body = body;
  if (Status s = checkArticle(marks, sink); !s) return s;
  if (marks.article) {
    if (Status s = checkSections(marks, sink); !s) return s;
  }
  if (Status s = checkTitle(marks, title, metadata, sink, metadataComplete); !s) return s;
  if (Status s = checkKeywords(marks, metadata, sink, metadataComplete); !s) return s;
  if (Status s = checkAudit(marks, metadata, sink, metadataComplete); !s) return s;
  if (Status s = checkPeriod(metaFields, metadata, sink, places); !s) return s;
  // The elements the other entries were read from.
  const std::pair<std::string_view, const Node*> read[] = {
      {"title", marks.titleHeading ? marks.titleHeading : marks.sections[0]},
      {"keywords", marks.sections[1]},
      {"review", marks.reviewList ? marks.reviewList : marks.sections[5]},
      {"review.result", marks.reviewResult},
  };
  for (const auto& [entry, element] : read) {
    if (element) places.entries.emplace_back(entry, placeOf(element));
  }

  for (html::PreOrder walk(body); !walk.done();) {
    const Node* node = walk.node();
    if (node->kind == Kind::Element && node->foreign()) {
      walk.skipChildren();
      continue;
    }
    if (node->kind == Kind::Element) {
      if (Status s = checkNode(marks, node, sink); !s) return s;
    }
    walk.next();
  }
  return Status();
}

}  // namespace paper
