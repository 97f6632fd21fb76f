// The rules of the paper check as one table: each message family Parse
// refuses with (or warns with), its stable id, and the hint Check gives. The
// manual page's RULES section lists the same ids and messages (a test holds
// it to this table).
#pragma once

#include <array>
#include <string_view>

namespace paper {

// The list a hint names in place of "{}".
enum class Allowed {
  // No list: allowedList returns an empty string for it. It also turns off the reuse of the last
  // hint in problemOf. The three rules whose hint hintOf may word by the input itself
  // (one-element, html-structure, published-filename) carry it, as do the rules with one fixed
  // sentence.
  None,
  // Taken from the tags of elementRules in table order, so an element added there appears in the
  // hint of unsupported-element without a change here.
  BodyElements,        // the elements of a template body
  // The one list that depends on the problem's detail, which has to be the element's tag:
  // globalAttributes come first, then the attributes of the elementRules entry with that tag. A
  // tag without an entry gets the global ones alone. Two problems of this rule on different tags
  // therefore need different hints, which is why problemOf compares detail before it reuses the
  // last one.
  ElementAttributes,   // the attributes of the element the problem is about
  // For legacy-element; read from legacyElements, not from elementRules, which serves the template
  // body.
  LegacyElements,
  // For legacy-attribute. One list for the whole legacy format: unlike ElementAttributes, it does
  // not look at the problem's detail.
  LegacyAttributes,
  // For legacy-metadata-script-attribute, whose script has its own list, metadataScriptAttributes,
  // apart from legacyAttributes.
  MetadataScript,      // the attributes of a legacy metadata script
  // The names title, meta and link are written out in allowedList itself, not read from a shared
  // table, so a change to what the head accepts has to be repeated there by hand.
  HeadElements,
  // Only the name of each metaNames entry is shown; the hint of meta-field ends with them.
  MetaNames,
  // The source is one string of words with single spaces between them, not an array, so
  // joinWordsInto splits it: "a b" would come out as "a, b".
  StylesheetAttributes,
  // The values for table-scope, whose whole hint is "write one of: " and this list.
  TableScopes,
  // The values for paper-type, joined from paperTypes in that array's order.
  PaperTypes,
  // The values for review-result. The review-field rule is a different one and has a fixed hint.
  ReviewResults,
  // The values of data-cite that the hint of typed-citation offers.
  CitationStrengths,
};

// One row of checkRules. ruleOf turns a message into a pointer to its row, problemOf copies the id
// from there, and hintOf builds the hint. The text fields are views, in the table of string
// literals, so a row owns nothing and the pointer kept in LastHint stays good. Rows are filled by
// position: id, message and hint have the same type, so swapping two of them in a row would still
// compile.
struct Rule {
  // Doubles as the key for merging: sortAndLocate keeps one problem per id at one offset, so of
  // two messages of one family at the same offset only the first is listed. Text output prints it
  // in brackets after the message. hintOf compares it with the literals "one-element",
  // "html-structure" and "published-filename"; renaming one of these only here would silently drop
  // its special hint.
  std::string_view id;
  // The message; for a family (named), the text before the NAME that ends it.
  std::string_view message;
  // When true, ruleOf accepts a message that begins with the text above and is longer than it;
  // when false, the two must be equal. "duplicate attribute href" has 24 characters against the 20
  // of "duplicate attribute ", so it matches, while the 20 alone would not. A family's text
  // therefore keeps its trailing space. Equality is what keeps "invalid keyword" from also taking
  // "invalid keywords".
  bool named;
  // May hold one "{}", which hintOf replaces with the list that allowed selects; a second one
  // would stay in the text as it is. For table-scope, "write one of: {}" becomes "write one of: "
  // and the scopes with commas between them. Numbers in a hint, such as the 100000 elements of
  // element-count, are plain text and do not follow the limit they describe.
  std::string_view hint;
  // Has to agree with hint: a row with "{}" names a list and a row without it says None. With
  // None, a "{}" would be replaced by nothing; with a list but no "{}", the list would not be
  // shown. A new enumerator also needs its case in allowedList, or the list comes back empty.
  Allowed allowed;
};

// ruleOf walks the rows from the top and returns the first match, so an exact message that begins
// with a family's text would have to stand before that family. The size is written out: a row too
// many does not compile, but a row too few leaves an empty one at the end, so change the number
// with the rows. A message must equal the text given where the problem is raised, as the last row
// does with the literal in Check. If they differ, ruleOf returns null and the problem is listed
// with no rule and no hint.
inline constexpr std::array<Rule, 99> checkRules = {{
    // The input and the shared limits.
    {"input-encoding", "paper must be UTF-8 without NUL", false, "save the file as UTF-8 and remove NUL bytes", Allowed::None},
    {"input-size", "paper exceeds 32 MiB", false, "make the paper smaller than 32 MiB", Allowed::None},
    {"duplicate-html-attribute", "duplicate HTML attribute", false, "write each attribute once per tag", Allowed::None},
    {"duplicate-attribute", "duplicate attribute ", true, "write each attribute once per tag", Allowed::None},
    {"nesting-depth", "HTML nesting exceeds 256 levels", false, "nest elements at most 256 levels deep", Allowed::None},
    {"tree-depth", "HTML tree nesting exceeds 256 levels", false, "nest elements at most 256 levels deep and close them in order", Allowed::None},
    {"element-count", "paper has too many elements", false, "split the paper: at most 100000 elements", Allowed::None},
    {"html-token", "invalid HTML token", false, "fix the markup where the HTML cannot be read", Allowed::None},
    {"html-parse", "cannot parse HTML", false, "simplify the markup so that it parses within the limits", Allowed::None},
    {"one-element", "expected exactly one ", true, "write html, head, body and title each exactly once", Allowed::None},
    // The structure.
    {"doctype", "expected HTML doctype", false, "start the file with <!DOCTYPE html>", Allowed::None},
    {"foreign-namespace", "foreign namespaces are unsupported", false, "remove svg and math content; use an image attachment", Allowed::None},
    {"duplicate-id", "duplicate element id", false, "give every element a different id", Allowed::None},
    {"duplicate-meta-field", "duplicate meta field", false, "write each meta name once", Allowed::None},
    {"section-marker", "invalid or duplicate section", false, "mark only section elements, each of title, keywords, abstract, conclusion, argument and audit once", Allowed::None},
    {"html-structure", "missing HTML structure", false, "write the doctype, html, head with a title, and body", Allowed::None},
    // The format.
    {"format-markers", "conflicting format markers", false, "keep either the metadata script or the vesk-format meta, not both", Allowed::None},
    {"legacy-metadata-script", "invalid legacy metadata script", false, "give the metadata script type=\"application/json\"", Allowed::None},
    {"legacy-metadata-json", "invalid legacy metadata JSON", false, "make the metadata script one valid JSON object", Allowed::None},
    {"paper-format", "unknown or missing paper format", false, "add <meta name=\"vesk-format\" content=\"3\"> to the head", Allowed::None},
    {"missing-section", "missing nonempty section ", true, "add the section with visible text", Allowed::None},
    {"label-size", "reference labels exceed 32 MiB", false, "shorten the text of nested links", Allowed::None},
    {"stylesheet", "stylesheet must be a local CSS attachment", false, "link a published .css attachment with its digest", Allowed::None},
    // The legacy format.
    {"legacy-script", "executable scripts unsupported", false, "remove the script; only the metadata script is allowed", Allowed::None},
    {"legacy-element", "unsupported legacy element", false, "use only these elements: {}", Allowed::LegacyElements},
    {"legacy-unsafe-attribute", "unsafe legacy attribute", false, "remove event handler and style attributes", Allowed::None},
    {"legacy-attribute", "unsupported legacy attribute", false, "use only these attributes: {}", Allowed::LegacyAttributes},
    {"legacy-metadata-script-attribute", "invalid metadata script attributes", false, "give the metadata script only these attributes: {}", Allowed::MetadataScript},
    {"legacy-reference-place", "legacy reference outside disclosure sections", false, "move links and images into a section", Allowed::None},
    {"meta-refresh", "meta refresh unsupported", false, "remove the refresh meta", Allowed::None},
    {"legacy-head-element", "legacy head element outside head", false, "move link, meta and title into the head", Allowed::None},
    {"legacy-link", "legacy link must be stylesheet", false, "use links in the head for stylesheets only (rel=\"stylesheet\")", Allowed::None},
    // The template format: the head.
    {"html-attributes", "html only permits lang", false, "give html only a lang attribute", Allowed::None},
    {"head-attributes", "head attributes unsupported", false, "remove the attributes of head", Allowed::None},
    {"html-lang", "html lang is required", false, "give html a lang attribute such as lang=\"en\"", Allowed::None},
    {"template-version", "invalid template version", false, "write <meta name=\"vesk-template\" content=\"1.0\"> (digits, a dot, digits)", Allowed::None},
    {"head-link", "unsupported head link", false, "use links in the head for stylesheets only (rel=\"stylesheet\")", Allowed::None},
    {"stylesheet-attribute", "unsupported stylesheet attribute", false, "give a stylesheet link only these attributes: {}", Allowed::StylesheetAttributes},
    {"charset", "invalid charset", false, "write <meta charset=\"utf-8\"> with no other attribute", Allowed::None},
    {"meta-field", "unsupported meta field", false, "use meta elements with a name and content only, named one of: {}", Allowed::MetaNames},
    {"title-attributes", "title attributes unsupported", false, "remove the attributes of title", Allowed::None},
    {"head-element", "unsupported head element", false, "keep only these elements in the head: {}", Allowed::HeadElements},
    {"head-declarations", "expected charset, viewport and at most one stylesheet", false, "declare the charset and the viewport once each and link at most one stylesheet", Allowed::None},
    // The template format: the body's structure.
    {"one-article", "body must contain one article", false, "put everything in the body inside one article", Allowed::None},
    {"text-outside-article", "text outside article", false, "move the text into a section of the article", Allowed::None},
    {"six-sections", "article must contain six sections", false, "give the article the six sections title, keywords, abstract, conclusion, argument and audit, nothing else", Allowed::None},
    {"section-order", "invalid section order or anchors", false, "order the sections title, keywords, abstract, conclusion, argument, audit, each with id and data-section its name", Allowed::None},
    {"section-heading", "section must start with heading and contain body", false, "start the section with its heading (h1 for the title, else h2) and follow it with content", Allowed::None},
    {"section-attributes", "section only permits id and data-section", false, "give a section only id and data-section", Allowed::None},
    {"section-body", "section body must not be empty", false, "write text after the section's heading", Allowed::None},
    {"stray-text", "text outside required semantic fields", false, "move the text into an element such as p or li", Allowed::None},
    {"title-section", "title section requires h1 and authors list", false, "give the title section only the h1 and a ul with data-field=\"authors\"", Allowed::None},
    {"title-mismatch", "head title differs from h1", false, "make the head's title the same text as the h1", Allowed::None},
    {"metadata-text", "metadata values must contain text only", false, "write the value as plain text, without elements or comments", Allowed::None},
    {"metadata-empty", "metadata values must not be empty", false, "write the value", Allowed::None},
    {"metadata-list-item", "metadata list requires li", false, "write each value of the list in an li", Allowed::None},
    {"metadata-list-empty", "metadata list empty", false, "add at least one li to the list", Allowed::None},
    {"keywords-list", "keywords must be one list", false, "give the keywords section only its h2 and one ul", Allowed::None},
    {"review-list", "audit requires one review list", false, "give the audit one dl with data-field=\"review\"", Allowed::None},
    {"review-pairs", "review requires three dt/dd pairs", false, "write dt/dd pairs for reviewer, result and note, in that order", Allowed::None},
    {"review-fields", "invalid review fields", false, "write dt/dd pairs whose dd has data-field reviewer, result and note, in that order", Allowed::None},
    {"period-not-newsletter", "period only permitted for newsletter", false, "remove the period meta fields, or make the type newsletter", Allowed::None},
    // The template format: the body's elements.
    {"body-attributes", "body attributes unsupported", false, "remove the attributes of body", Allowed::None},
    {"unsupported-element", "unsupported element ", true, "use one of the elements a paper body allows: {}", Allowed::BodyElements},
    {"reserved-id", "reserved id prefix", false, "choose an id that does not start with vesk-ui-", Allowed::None},
    {"nested-section", "nested sections unsupported; use headings", false, "replace the inner section with an h3 to h6 heading", Allowed::None},
    {"h1-outside-title", "only title may use h1", false, "use h3 to h6 for headings inside a section", Allowed::None},
    {"subheading-level", "subheadings start at h3", false, "use h3 to h6 below a section's h2", Allowed::None},
    {"unsupported-attribute", "unsupported attribute ", true, "use only the attributes this element allows: {}", Allowed::ElementAttributes},
    {"data-field-position", "invalid data-field position", false, "use data-field only on the authors list, the review list and its dd elements", Allowed::None},
    {"positive-integer", "invalid positive integer attribute", false, "write a whole number from 1", Allowed::None},
    {"list-start", "invalid list start", false, "write a whole number", Allowed::None},
    {"table-scope", "invalid table scope", false, "write one of: {}", Allowed::TableScopes},
    {"image-alt", "image alt required", false, "give the image an alt attribute describing it", Allowed::None},
    // The metadata.
    {"paper-type", "invalid paper type", false, "write one of: {}", Allowed::PaperTypes},
    {"missing-title", "missing title", false, "write the paper's title", Allowed::None},
    {"subject", "invalid subject", false, "write a subject of 1 to 80 characters without / or \\", Allowed::None},
    {"subject-character", "invalid subject character", false, "remove control and unassigned characters from the subject", Allowed::None},
    {"keywords", "invalid keywords", false, "write the keywords as a list of strings", Allowed::None},
    {"empty-keywords", "empty keywords", false, "write at least one keyword", Allowed::None},
    {"empty-keyword", "empty keyword", false, "remove the empty keyword or write it", Allowed::None},
    {"keyword", "invalid keyword", false, "write each keyword as a nonempty string", Allowed::None},
    {"missing-review", "missing review", false, "add the review with reviewer, result and note", Allowed::None},
    {"review-field", "invalid review field", false, "write reviewer, result and note as nonempty text", Allowed::None},
    {"review-result", "invalid review result", false, "write one of: {}", Allowed::ReviewResults},
    {"missing-period", "newsletter needs period", false, "give a newsletter its period: cadence, start and end", Allowed::None},
    {"newsletter-period", "invalid newsletter period", false, "write start and end as YYYY-MM-DD: the same day for daily, six days apart for weekly", Allowed::None},
    // The references.
    {"missing-url", "link or image missing URL", false, "give the link an href or the image a src", Allowed::None},
    {"url-whitespace", "URL must encode whitespace", false, "write spaces and control characters in the URL as %20 and the like", Allowed::None},
    {"url-backslash", "backslash in URL", false, "write / instead of \\ in the URL", Allowed::None},
    {"invalid-url", "invalid URL", false, "fix the URL's percent escapes and syntax", Allowed::None},
    {"external-reference", "external references must be plain HTTP(S) anchors", false, "link external pages with a plain a href to http(s)://host, without data-cite or data-sha256", Allowed::None},
    {"reference-url", "unsupported reference URL", false, "link a published file by its bare name, or an http(s) page", Allowed::None},
    {"local-navigation", "invalid local navigation", false, "link within the page with a plain a href=\"#id\"", Allowed::None},
    {"published-filename", "expected flat published filename", false, "upload it with vesk upload, then run vesk-local pin", Allowed::None},
    {"typed-citation", "paper link requires typed citation", false, "link a paper with an a and data-cite, one of: {}", Allowed::CitationStrengths},
    {"attachment-citation", "attachment cannot have citation type or fragment", false, "remove data-cite and the #fragment from the attachment link", Allowed::None},
    {"full-sha256", "local reference requires full SHA-256", false, "pin the target's digest with vesk-local pin (data-sha256, 64 hex digits)", Allowed::None},
    // Warnings.
    {"pinned-digest", "pinned digest does not match the target's name", false, "pin the digest of the file the name points at with vesk-local pin", Allowed::None},
}};

// The rule of message: the exact message, else the family whose text
// begins it; null for a message the table does not know.
const Rule* ruleOf(std::string_view message);

}  // namespace paper
