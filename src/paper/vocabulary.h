// The template format's vocabulary as tables: the meta names of the head, the
// attributes of a stylesheet link, the elements of the body with the
// attributes each allows, the table scopes and the review results. The rules
// (template.cpp, metadata.cpp) read them from here, and the tests hold the
// paper format's manual page to them. Internal to the paper package; the
// vocabularies the command line offers are in paper.h.
#pragma once

#include <array>
#include <string_view>

namespace paper {

// Meta names permitted in the head, and the metadata entry each one fills.
enum class Fills { Nothing, Entry, PeriodEntry };

struct MetaName {
  std::string_view name;
  Fills fills;
  std::string_view key;
};

inline constexpr std::array<MetaName, 8> metaNames = {{
    {"viewport",          Fills::Nothing,     ""},
    {"vesk-format",       Fills::Nothing,     ""},
    {"vesk-template",     Fills::Entry,       "template_version"},
    {"vesk-type",         Fills::Entry,       "type"},
    {"vesk-subject",      Fills::Entry,       "subject"},
    {"vesk-cadence",      Fills::PeriodEntry, "cadence"},
    {"vesk-period-start", Fills::PeriodEntry, "start"},
    {"vesk-period-end",   Fills::PeriodEntry, "end"},
}};

// The attributes a stylesheet link of the head may carry.
inline constexpr std::string_view stylesheetAttributes = "rel href data-sha256";

// Elements permitted in the body, each with the attributes it allows beyond
// id, lang and title (which every one of them allows) and beyond data-field
// (which three places allow).
struct ElementRule {
  std::string_view tag;
  std::string_view attributes;  // separated by single spaces
};

inline constexpr std::string_view globalAttributes = "id lang title";

inline constexpr std::array<ElementRule, 39> elementRules = {{
    {"article",    ""},
    {"section",    "data-section"},
    {"h1",         ""},
    {"h2",         ""},
    {"h3",         ""},
    {"h4",         ""},
    {"h5",         ""},
    {"h6",         ""},
    {"p",          ""},
    {"ul",         ""},
    {"ol",         "start"},
    {"li",         ""},
    {"dl",         ""},
    {"dt",         ""},
    {"dd",         ""},
    {"blockquote", ""},
    {"pre",        ""},
    {"code",       ""},
    {"a",          "href data-cite data-sha256"},
    {"img",        "src alt width height data-sha256"},
    {"figure",     ""},
    {"figcaption", ""},
    {"table",      ""},
    {"caption",    ""},
    {"thead",      ""},
    {"tbody",      ""},
    {"tfoot",      ""},
    {"tr",         ""},
    {"th",         "colspan rowspan scope"},
    {"td",         "colspan rowspan"},
    {"em",         ""},
    {"strong",     ""},
    {"b",          ""},
    {"i",          ""},
    {"sub",        ""},
    {"sup",        ""},
    {"br",         ""},
    {"hr",         ""},
    {"time",       "datetime"},
}};

// The values a th element's scope may take.
inline constexpr std::array<std::string_view, 4> tableScopes = {"row", "col", "rowgroup", "colgroup"};

// The values of a review's result.
inline constexpr std::array<std::string_view, 2> reviewResults = {"pending", "passed"};

// The legacy format: the elements and attributes it allows, sorted so that
// lookups can binary-search.
inline constexpr std::array<std::string_view, 54> legacyElements = {
    "a",       "article", "b",      "blockquote", "body",   "br",     "caption",
    "code",    "dd",      "details", "div",       "dl",     "dt",     "em",
    "figcaption", "figure", "h1",   "h2",         "h3",     "h4",     "h5",
    "h6",      "head",    "header", "hr",         "html",   "i",      "img",
    "li",      "link",    "main",   "meta",       "ol",     "p",      "pre",
    "s",       "script",  "section", "small",     "span",   "strong", "sub",
    "summary", "sup",     "table",  "tbody",      "td",     "tfoot",  "th",
    "thead",   "time",    "title",  "tr",         "ul",
};

inline constexpr std::array<std::string_view, 25> legacyAttributes = {
    "alt",     "charset",     "class",  "colspan",      "content",
    "data-cite", "data-section", "data-sha256", "datetime", "dir",
    "height",  "href",        "http-equiv", "id",       "lang",
    "name",    "open",        "rel",    "rowspan",      "scope",
    "src",     "start",       "title",  "type",         "width",
};

inline constexpr std::array<std::string_view, 2> metadataScriptAttributes = {"id", "type"};

// Elements that belong in the head only.
inline constexpr std::array<std::string_view, 3> legacyHeadElements = {"link", "meta", "title"};

}  // namespace paper
