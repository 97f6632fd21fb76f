// Template papers through Parse: every refusal of the template rules as a
// minimal change of a valid paper, the accepted near-twins at each boundary,
// and the metadata a valid paper yields.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/testutil.h"
#include "paper/paper.h"

namespace {

using testutil::accepted;
using testutil::Edit;
using testutil::editedFirst;

// The variants and several later tests all start from this one valid paper. The static local is
// filled on the first call, so building the tables of variants does not read the fixture, and
// later calls share the same string. It lives until the program ends, which keeps the returned
// reference good, and being const it can't be altered by one test to the cost of the next.
const std::string& smallPaper() {
  static const std::string text = testutil::fixture("template.html");
  return text;
}

// Folds both outcomes of Parse into one string: the accepted marker when there is a document, the
// refusal message when there is none. One EXPECT_EQ can then check either outcome, and a failed
// test shows what Parse really said, such as a message where accepted was expected. This works
// only while the marker differs from the messages Parse can give.
std::string parseError(const std::string& text) {
  support::Result<paper::Document> document = paper::Parse(text);
  // The Result tests true when it holds a document, so error() is read only on the refusal branch.
  return document ? std::string(accepted) : document.error();
}

// One row of the tables below: how to change the small paper and what Parse must then answer. The
// name and the expected result are bare pointers that googletest keeps, inside its copy of the
// row, until the tests have run, so they have to point at literals or other text that lasts as
// long as the program.
struct Variant {
  // Becomes the last part of the test's name, so it may hold only ASCII letters, digits and
  // underscores, and has to be unique within its suite; googletest stops on a bad or repeated
  // name.
  const char* name;
  // Applied in the order given, each to the result of the one before. The variant
  // keywords_before_title depends on this to swap two values: the title section's data-section
  // first becomes "@", then "keywords" becomes "title", then "@" becomes "keywords". Without the
  // placeholder the third step could not tell the two sections apart. Where a snippet might occur
  // twice, the first occurrence is meant, as with the closing ul tag in authors_as_ol, or the
  // snippet is lengthened until it fits one place.
  std::vector<Edit> edits;
  const char* expected;  // the message of Parse, or accepted
};

// googletest prints a parameter through this operator when it describes a test or a failure.
// Without it the struct would be shown as a dump of its bytes. It has to stay in the namespace of
// Variant to be found.
std::ostream& operator<<(std::ostream& out, const Variant& variant) { return out << variant.name; }

// Passed as the last argument of each suite below, in place of googletest's default of numbering
// the parameters. A test is then called, for example,
// head/paper_template_variant.ParseGivesTheExpectedResult/html_with_dir, and adding a row in the
// middle of a table leaves the names of the others, and filters that use them, unchanged.
std::string variantName(const testing::TestParamInfo<Variant>& info) { return info.param.name; }

// Holds no state; it only gives the suites head, period, structure, metadata and elements one
// common test body. Since that prefix is part of the full test name, a variant's name need not be
// unique across suites.
class paper_template_variant : public testing::TestWithParam<Variant> {};

// Each variant edits a fresh copy of the valid paper, so its edits are the only possible cause of
// a refusal. Rows with two faults expect the message of the one checked first, which makes the
// order of the checks in Parse part of what is tested: moving one rule ahead of another fails such
// a row even if both rules still work by themselves.
TEST_P(paper_template_variant, ParseGivesTheExpectedResult) {
  const Variant& variant = GetParam();
  // The whole message is compared, by content and not by pointer, so a paper refused by the wrong
  // rule fails just as an accepted one would.
  EXPECT_EQ(parseError(editedFirst(smallPaper(), variant.edits)), variant.expected);
}

// Snippets of template.html that the variants edit.
constexpr char htmlTag[] = "<html lang=\"en\">";
// Edits work on the text before it is parsed, so this and the following snippets must match the
// fixture byte for byte, with the same attribute order, quotes and line feeds. A change to
// template.html that HTML would treat as equal can still break them.
constexpr char headTag[] = "<head>";
// The value may be in upper, lower or mixed case, but nothing else may vary: a space before it, a
// missing hyphen or a further attribute is refused. Dropping the element gives a different
// message, that of the counts, which are taken after the head's children have been looked at one
// by one.
constexpr char charsetMeta[] = "<meta charset=\"utf-8\">";
// Its content may be anything but empty: a single space is accepted. Empty content counts as
// having no viewport, while a missing content attribute is refused earlier as an unsupported meta
// field.
constexpr char viewportMeta[] =
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";
// Removed as a whole to show that a missing version gets the same message as a malformed one. The
// rows that vary the number edit only the content attribute. A version is two runs of ASCII digits
// around one dot, of no fixed length, so "0010.2500" passes and "1.", "1.0.0" and "1.0" with a
// space or line feed after it do not.
constexpr char templateMeta[] = "<meta name=\"vesk-template\" content=\"1.0\">";
// The place where a paper is turned into a newsletter. The type is compared with its case:
// "Newsletter" with a cadence is treated as some other type and refused for having a period.
constexpr char typeMeta[] = "<meta name=\"vesk-type\" content=\"paper\">";
// Carries the same words as heading1, and the two must agree once surrounding white space,
// no-break spaces included, is trimmed. Spacing between words and letter case do count. A row that
// changes only one of the two texts therefore gets the "differs" message, unless the h1 itself is
// refused first, as when it is blank.
constexpr char titleElement[] = "<title>Quorum Reads Under Partial Failure</title>";
// Stops short of the hash, so that a row can slip in another attribute and leave the rest of the
// element as it was. With the hash lost, the row would hold two faults and would no longer show
// which rule answered.
constexpr char stylesheet[] = "<link rel=\"stylesheet\" href=\"250101-001-01-a1b2c3.css\"";
// The whole element, for the row that takes it out: none is accepted, one is accepted, and a
// second one is refused by the counts.
constexpr char stylesheetLink[] =
    "<link rel=\"stylesheet\" href=\"250101-001-01-a1b2c3.css\" "
    "data-sha256=\"a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90\">";
// The usual place to add a child to the head. The replacement puts the new element first and then
// repeats the closing tag, so the addition comes after the fixture's own children and is the last
// one to be checked.
constexpr char headEnd[] = "</head>";
// A body attribute is refused by the element walk and not with the head, so a fault in the head or
// a period on a paper is reported before it. Within the walk the body comes first, ahead of a bad
// element inside a section.
constexpr char bodyTag[] = "<body>";
// Used on both sides. What a row puts after the tag lands in the body and breaks the rule of one
// article; what it puts before the tag becomes a seventh child of the article and breaks the rule
// of six sections. Visible text after the tag is refused, but a no-break space counts as blank
// there.
constexpr char articleEnd[] = "</article>";
// Both attributes have to name the section expected at this position, so swapping just the
// data-section values of two sections is enough to break the order.
constexpr char titleSection[] = "<section id=\"title\" data-section=\"title\">";
// A metadata value may hold nothing but text: an em is refused, and so is a comment, although it
// would not show on the page. The text is then trimmed and must not be blank.
constexpr char heading1[] = "<h1>Quorum Reads Under Partial Failure</h1>";
// The list is recognised by its element and its data-field together; an ol with the right field
// and a ul without it get the same message. Rows also add text straight after this tag to place
// stray text inside the list, which is reported before a child that is no li.
constexpr char authorsList[] = "<ul data-field=\"authors\">";
// Both items in one snippet, so that replacing them leaves a list without li, which is refused as
// empty even if white space remains. Items are judged one after the other: with a blank first item
// and a paragraph as the second, the blank value is reported.
constexpr char authorsItems[] = "<li>Ada Example</li>\n<li>Ben Sample</li>";
// Rows put text ahead of this tag and then repeat it, which places the text in the article but in
// none of its sections. That fault is reported ahead of text in the body outside the article.
constexpr char keywordsSection[] = "<section id=\"keywords\" data-section=\"keywords\">";
// Leaves out the ul tags around the items. The row keywords_two_lists makes use of that: its
// replacement closes the list after the first item and opens another, and the fixture's own
// closing tag then ends the second one.
constexpr char keywordsItems[] = "<li>quorum</li>\n<li>replication</li>";
// The abstract serves as the plain section in these tests, since the title, keywords and audit
// sections have content rules of their own that could answer first. A third attribute is refused
// only after the heading has been checked, but before the body is searched for text.
constexpr char abstractSection[] = "<section id=\"abstract\" data-section=\"abstract\">";
// The first element of a section other than the title must be an h2; a paragraph and an h3 in its
// place are refused alike. Text ahead of the heading is let through here, though not in the title
// and keywords sections.
constexpr char abstractHeading[] = "<h2>Abstract</h2>";
// Replaced to see what counts as text. Blank space, a comment and an image, even one with alt
// text, all leave the section empty. The paper does not need the citation link: with this
// paragraph replaced by plain text it still passes.
constexpr char abstractBody[] =
    "<p>We measure quorum reads when one replica of three is slow, building on "
    "<a href=\"250101-002-0f1e2d.html\" data-cite=\"strong\" "
    "data-sha256=\"0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0\">an earlier "
    "paper</a>.</p>";
// Replaced by nothing and by bare text, and both are refused, because an element must follow the
// heading. In the abstract, bare text followed by an empty paragraph passes, so a section needs
// both an element after its heading and some text outside it, but the text need not be in that
// element.
constexpr char conclusionBody[] =
    "<p>Read latency follows the second-fastest replica; see <a href=\"#argument\">the "
    "argument</a>.</p>";
// The whole first paragraph, which inArgument swaps for its snippet. The argument has no content
// rule beyond those for sections in general, so what a row puts here is left to the element walk.
constexpr char argumentText[] = "<p>A read waits for two answers of three.</p>";
// Can be emptied without making the section empty, because the values in the review list count as
// its text. It is also where a row puts a second review list.
constexpr char auditText[] = "<p>Reviewed before publication.</p>";
// The data-field marks the review list, so a plain dl counts as none. There must be exactly one in
// the audit section, at any depth tried here: inside a blockquote it is still found. Another
// element with the same field, such as a ul, does not stand in for it.
constexpr char reviewList[] = "<dl data-field=\"review\">";
// Only the values carry a data-field, so adding one to this term is refused, though not by the
// rules for the review list but later, by the element walk. Stray text before the term is refused
// while the list is read.
constexpr char reviewerTerm[] = "<dt>Reviewer</dt>";
// Element and field both have to fit: a dt with the right field is refused, and so is a dd with a
// misspelt one. Fields are checked before values, so a misspelt result is reported even when the
// note is blank as well.
constexpr char resultValue[] = "<dd data-field=\"result\">passed</dd>";
// Term and value together, so that a row can go from three pairs to two or four and leave no half
// pair behind. Both neighbours are refused, which fixes the number at three.
constexpr char notePair[] = "<dt>Note</dt>\n<dd data-field=\"note\">Figures reproduced.</dd>";

// --- Head: html, head, template version, head children, counts -------------

INSTANTIATE_TEST_SUITE_P(
    head, paper_template_variant,
    testing::Values(
        Variant{"html_with_dir", {{htmlTag, "<html lang=\"en\" dir=\"ltr\">"}}, "html only permits lang"},
        Variant{"html_without_lang_with_class", {{htmlTag, "<html class=\"x\">"}}, "html only permits lang"},
        Variant{"html_without_lang", {{htmlTag, "<html>"}}, "html lang is required"},
        Variant{"html_lang_spaces", {{htmlTag, "<html lang=\" \t \">"}}, "html lang is required"},
        Variant{"html_lang_no_break_space", {{htmlTag, "<html lang=\"&#160;\">"}}, "html lang is required"},
        Variant{"html_lang_empty", {{htmlTag, "<html lang=\"\">"}}, "html lang is required"},
        Variant{"head_with_id", {{headTag, "<head id=\"h\">"}}, "head attributes unsupported"},
        // html attributes come first, then the head's, then the lang value.
        Variant{"html_dir_before_head_attribute",
                {{htmlTag, "<html lang=\"en\" dir=\"ltr\">"}, {headTag, "<head id=\"h\">"}},
                "html only permits lang"},
        Variant{"head_attribute_before_missing_lang",
                {{htmlTag, "<html>"}, {headTag, "<head id=\"h\">"}},
                "head attributes unsupported"},
        Variant{"missing_lang_before_template_version",
                {{htmlTag, "<html>"}, {templateMeta, ""}},
                "html lang is required"},
        Variant{"template_version_single_number", {{"content=\"1.0\"", "content=\"1\""}}, "invalid template version"},
        Variant{"template_version_three_numbers", {{"content=\"1.0\"", "content=\"1.0.0\""}}, "invalid template version"},
        Variant{"template_version_letter", {{"content=\"1.0\"", "content=\"v1.0\""}}, "invalid template version"},
        Variant{"template_version_trailing_space", {{"content=\"1.0\"", "content=\"1.0 \""}}, "invalid template version"},
        Variant{"template_version_trailing_line_feed", {{"content=\"1.0\"", "content=\"1.0&#10;\""}}, "invalid template version"},
        Variant{"template_version_empty_part", {{"content=\"1.0\"", "content=\"1.\""}}, "invalid template version"},
        Variant{"template_version_fullwidth_digit", {{"content=\"1.0\"", "content=\"1.\xEF\xBC\x90\""}}, "invalid template version"},
        Variant{"template_version_missing", {{templateMeta, ""}}, "invalid template version"},
        Variant{"template_version_long_numbers", {{"content=\"1.0\"", "content=\"0010.2500\""}}, accepted},
        Variant{"template_version_before_head_children",
                {{"content=\"1.0\"", "content=\"1\""}, {headEnd, "<style></style></head>"}},
                "invalid template version"},
        Variant{"link_rel_capitalised", {{"rel=\"stylesheet\"", "rel=\"Stylesheet\""}}, "unsupported head link"},
        Variant{"link_rel_two_tokens", {{"rel=\"stylesheet\"", "rel=\"stylesheet alternate\""}}, "unsupported head link"},
        Variant{"link_without_rel", {{"rel=\"stylesheet\" ", ""}}, "unsupported head link"},
        Variant{"stylesheet_with_media", {{stylesheet, "<link rel=\"stylesheet\" media=\"all\" href=\"250101-001-01-a1b2c3.css\""}},
                "unsupported stylesheet attribute"},
        Variant{"charset_with_id", {{charsetMeta, "<meta charset=\"utf-8\" id=\"c\">"}}, "invalid charset"},
        Variant{"charset_without_hyphen", {{charsetMeta, "<meta charset=\"utf8\">"}}, "invalid charset"},
        Variant{"charset_with_space", {{charsetMeta, "<meta charset=\" utf-8\">"}}, "invalid charset"},
        Variant{"charset_latin1", {{charsetMeta, "<meta charset=\"iso-8859-1\">"}}, "invalid charset"},
        Variant{"charset_upper_case", {{charsetMeta, "<meta charset=\"UTF-8\">"}}, accepted},
        Variant{"charset_mixed_case", {{charsetMeta, "<meta charset=\"Utf-8\">"}}, accepted},
        Variant{"viewport_with_id",
                {{viewportMeta, "<meta name=\"viewport\" content=\"width=device-width\" id=\"v\">"}},
                "unsupported meta field"},
        Variant{"viewport_without_content", {{viewportMeta, "<meta name=\"viewport\">"}}, "unsupported meta field"},
        Variant{"meta_name_not_permitted", {{headEnd, "<meta name=\"author\" content=\"x\"></head>"}}, "unsupported meta field"},
        Variant{"meta_name_other_case",
                {{viewportMeta, "<meta name=\"Viewport\" content=\"width=device-width\">"}},
                "unsupported meta field"},
        Variant{"meta_http_equiv", {{headEnd, "<meta http-equiv=\"refresh\" content=\"0\"></head>"}}, "unsupported meta field"},
        Variant{"meta_without_attributes", {{headEnd, "<meta></head>"}}, "unsupported meta field"},
        Variant{"title_with_id", {{"<title>", "<title id=\"t\">"}}, "title attributes unsupported"},
        Variant{"style_in_head", {{headEnd, "<style>p{}</style></head>"}}, "unsupported head element"},
        Variant{"script_in_head", {{headEnd, "<script></script></head>"}}, "unsupported head element"},
        Variant{"base_in_head", {{headEnd, "<base href=\"https://example.org/\"></head>"}}, "unsupported head element"},
        Variant{"comment_in_head", {{headEnd, "<!-- a comment --></head>"}}, accepted},
        Variant{"head_child_in_document_order",
                {{charsetMeta, "<style></style><meta charset=\"utf-8\" id=\"c\">"}},
                "unsupported head element"},
        Variant{"two_charsets", {{headEnd, "<meta charset=\"utf-8\"></head>"}},
                "expected charset, viewport and at most one stylesheet"},
        Variant{"no_charset", {{charsetMeta, ""}}, "expected charset, viewport and at most one stylesheet"},
        Variant{"no_viewport", {{viewportMeta, ""}}, "expected charset, viewport and at most one stylesheet"},
        Variant{"viewport_empty", {{viewportMeta, "<meta name=\"viewport\" content=\"\">"}},
                "expected charset, viewport and at most one stylesheet"},
        Variant{"viewport_blank", {{viewportMeta, "<meta name=\"viewport\" content=\" \">"}}, accepted},
        Variant{"two_stylesheets",
                {{headEnd,
                  "<link rel=\"stylesheet\" href=\"250101-001-03-a1b2c3.css\" "
                  "data-sha256=\"a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90\"></head>"}},
                "expected charset, viewport and at most one stylesheet"},
        Variant{"no_stylesheet",
                {{stylesheetLink, ""}},
                accepted},
        // The counts are evaluated only after every head child passed.
        Variant{"head_child_rule_before_counts",
                {{charsetMeta, ""}, {headEnd, "<style></style></head>"}},
                "unsupported head element"},
        // The head is checked before anything in the body.
        Variant{"head_before_body",
                {{headEnd, "<style></style></head>"}, {bodyTag, "<body class=\"x\">"}},
                "unsupported head element"}),
    variantName);

// --- Period ------------------------------------------------------------------

constexpr char newsletterMetas[] =
    "<meta name=\"vesk-type\" content=\"newsletter\">\n"
    "<meta name=\"vesk-cadence\" content=\"weekly\">\n"
    "<meta name=\"vesk-period-start\" content=\"2024-12-30\">\n"
    "<meta name=\"vesk-period-end\" content=\"2025-01-05\">";

// What makes a period on a paper is content that isn't empty, taken untrimmed: a start of one
// space is refused, while an empty cadence passes as if it were not there. A field with no content
// attribute never gets that far, because the head rules refuse it first. The rows with two faults
// place this rule between the audit section and the walk over the elements.
INSTANTIATE_TEST_SUITE_P(
    period, paper_template_variant,
    testing::Values(
        Variant{"cadence_on_paper", {{headEnd, "<meta name=\"vesk-cadence\" content=\"daily\"></head>"}},
                "period only permitted for newsletter"},
        Variant{"period_end_on_paper", {{headEnd, "<meta name=\"vesk-period-end\" content=\"2025-01-01\"></head>"}},
                "period only permitted for newsletter"},
        Variant{"period_start_blank_on_paper", {{headEnd, "<meta name=\"vesk-period-start\" content=\" \"></head>"}},
                "period only permitted for newsletter"},
        Variant{"period_meta_without_content",
                {{headEnd,
                  "<meta name=\"vesk-cadence\" content=\"\"><meta name=\"vesk-period-start\">"
                  "</head>"}},
                "unsupported meta field"},
        Variant{"empty_cadence_on_paper", {{headEnd, "<meta name=\"vesk-cadence\" content=\"\"></head>"}}, accepted},
        Variant{"newsletter_type_other_case",
                {{typeMeta, "<meta name=\"vesk-type\" content=\"Newsletter\"><meta name=\"vesk-cadence\" content=\"daily\">"}},
                "period only permitted for newsletter"},
        // The period rule comes after the audit section and before the element walk.
        Variant{"audit_before_period",
                {{headEnd, "<meta name=\"vesk-cadence\" content=\"daily\"></head>"}, {reviewList, "<dl>"}},
                "audit requires one review list"},
        Variant{"period_before_element_walk",
                {{headEnd, "<meta name=\"vesk-cadence\" content=\"daily\"></head>"}, {bodyTag, "<body class=\"x\">"}},
                "period only permitted for newsletter"},
        Variant{"weekly_newsletter", {{typeMeta, newsletterMetas}}, accepted},
        // A newsletter always gets a period map; its values are judged later.
        Variant{"newsletter_without_period",
                {{typeMeta, "<meta name=\"vesk-type\" content=\"newsletter\">"}},
                "invalid newsletter period"}),
    variantName);

// --- Body, article and sections ---------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    structure, paper_template_variant,
    testing::Values(
        Variant{"text_after_article", {{articleEnd, "</article>\nafterwards"}}, "text outside article"},
        Variant{"text_before_article", {{"<body>\n", "<body>\nbefore"}}, "text outside article"},
        Variant{"no_break_space_after_article", {{articleEnd, "</article>&#160;\n"}}, accepted},
        Variant{"text_between_sections",
                {{keywordsSection, "between\n<section id=\"keywords\" data-section=\"keywords\">"}},
                "text outside required semantic fields"},
        Variant{"stray_text_in_article_and_body",
                {{articleEnd, "</article>\nafterwards"},
                 {keywordsSection, "between\n<section id=\"keywords\" data-section=\"keywords\">"}},
                "text outside required semantic fields"},
        Variant{"paragraph_after_article", {{articleEnd, "</article>\n<p>x</p>"}}, "body must contain one article"},
        Variant{"second_article", {{articleEnd, "</article>\n<article><p>x</p></article>"}}, "body must contain one article"},
        Variant{"article_inside_div", {{"<body>\n<article>", "<body>\n<div><article>"}, {articleEnd, "</article></div>"}},
                "body must contain one article"},
        Variant{"article_inside_main", {{"<body>\n<article>", "<body>\n<main><article>"}, {articleEnd, "</article></main>"}},
                "body must contain one article"},
        Variant{"five_sections", {{"</section>\n<section id=\"keywords\" data-section=\"keywords\">", ""}},
                "article must contain six sections"},
        Variant{"seventh_section", {{articleEnd, "<section><h2>Extra</h2><p>x</p></section>\n</article>"}},
                "article must contain six sections"},
        Variant{"seventh_element_paragraph", {{articleEnd, "<p>x</p>\n</article>"}}, "article must contain six sections"},
        Variant{"keywords_before_title",
                {{titleSection, "<section id=\"title\" data-section=\"@\">"},
                 {"data-section=\"keywords\"", "data-section=\"title\""},
                 {"data-section=\"@\"", "data-section=\"keywords\""}},
                "invalid section order or anchors"},
        Variant{"id_with_prefix", {{"id=\"abstract\"", "id=\"sec-abstract\""}}, "invalid section order or anchors"},
        Variant{"id_with_suffix", {{"id=\"abstract\"", "id=\"abstract2\""}}, "invalid section order or anchors"},
        Variant{"id_missing", {{"id=\"abstract\" ", ""}}, "invalid section order or anchors"},
        Variant{"data_section_empty", {{"data-section=\"abstract\"", "data-section=\"\""}}, "invalid section order or anchors"},
        Variant{"title_starts_with_h2", {{heading1, "<h2>Quorum Reads Under Partial Failure</h2>"}},
                "section must start with heading and contain body"},
        Variant{"abstract_starts_with_p", {{abstractHeading, "<p>Abstract</p>"}},
                "section must start with heading and contain body"},
        Variant{"abstract_starts_with_h3", {{abstractHeading, "<h3>Abstract</h3>"}},
                "section must start with heading and contain body"},
        Variant{"conclusion_heading_only", {{conclusionBody, ""}}, "section must start with heading and contain body"},
        Variant{"conclusion_heading_and_text_only", {{conclusionBody, "Direct text."}},
                "section must start with heading and contain body"},
        Variant{"section_with_third_attribute",
                {{abstractSection, "<section id=\"abstract\" data-section=\"abstract\" title=\"x\">"}},
                "section only permits id and data-section"},
        Variant{"heading_rule_before_attribute_rule",
                {{abstractSection, "<section id=\"abstract\" data-section=\"abstract\" title=\"x\">"},
                 {abstractHeading, "<p>Abstract</p>"}},
                "section must start with heading and contain body"},
        Variant{"attribute_rule_before_body_text",
                {{abstractSection, "<section id=\"abstract\" data-section=\"abstract\" title=\"x\">"},
                 {abstractBody, "<p></p>"}},
                "section only permits id and data-section"},
        Variant{"abstract_with_empty_paragraph", {{abstractBody, "<p> </p>"}}, "section body must not be empty"},
        Variant{"abstract_with_image_only",
                {{abstractBody,
                  "<p><img src=\"250101-001-02-d4e5f6.png\" alt=\"plot\" "
                  "data-sha256=\"d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3\"></p>"}},
                "section body must not be empty"},
        Variant{"abstract_with_comment_only", {{abstractBody, "<p><!-- nothing --></p>"}}, "section body must not be empty"},
        Variant{"abstract_text_directly_after_heading", {{abstractBody, "Direct text.\n<p></p>"}}, accepted},
        Variant{"abstract_text_before_heading_only",
                {{"<section id=\"abstract\" data-section=\"abstract\">\n<h2>", "<section id=\"abstract\" data-section=\"abstract\">Lead<h2>"},
                 {abstractBody, "<p></p>"}},
                "section body must not be empty"},
        Variant{"abstract_text_before_heading", {{"data-section=\"abstract\">\n<h2>", "data-section=\"abstract\">Lead<h2>"}},
                accepted},
        Variant{"audit_body_only_review_values", {{auditText, "<p></p>"}, {"<dt>Reviewer</dt>", "<dt></dt>"}, {"<dt>Result</dt>", "<dt></dt>"},
                                     {"<dt>Note</dt>", "<dt></dt>"}},
                accepted},
        // The sections are taken one by one: an earlier section's fault wins.
        Variant{"earlier_section_first",
                {{abstractHeading, "<p>Abstract</p>"}, {"id=\"argument\"", "id=\"argument2\""}},
                "section must start with heading and contain body"},
        Variant{"section_order_before_title_content",
                {{heading1, "<h1>Quorum <em>Reads</em> Under Partial Failure</h1>"}, {"id=\"audit\"", "id=\"audit2\""}},
                "invalid section order or anchors"}),
    variantName);

// --- Title, authors, keywords and the review list ---------------------------

INSTANTIATE_TEST_SUITE_P(
    metadata, paper_template_variant,
    testing::Values(
        Variant{"text_before_title_heading", {{"data-section=\"title\">\n<h1>", "data-section=\"title\">Lead<h1>"}},
                "text outside required semantic fields"},
        Variant{"authors_as_ol", {{authorsList, "<ol data-field=\"authors\">"}, {"</ul>", "</ol>"}},
                "title section requires h1 and authors list"},
        Variant{"authors_without_data_field", {{authorsList, "<ul>"}}, "title section requires h1 and authors list"},
        Variant{"authors_with_other_data_field", {{authorsList, "<ul data-field=\"author\">"}},
                "title section requires h1 and authors list"},
        Variant{"title_section_third_element", {{"</ul>\n</section>", "</ul>\n<p>x</p>\n</section>"}},
                "title section requires h1 and authors list"},
        Variant{"title_with_em", {{heading1, "<h1>Quorum <em>Reads</em> Under Partial Failure</h1>"}},
                "metadata values must contain text only"},
        Variant{"title_with_comment", {{heading1, "<h1>Quorum Reads Under Partial Failure<!-- x --></h1>"}},
                "metadata values must contain text only"},
        Variant{"title_blank", {{heading1, "<h1> \n </h1>"}}, "metadata values must not be empty"},
        Variant{"head_title_surrounding_space",
                {{titleElement, "<title>\n  Quorum Reads Under Partial Failure&#160;</title>"}},
                accepted},
        Variant{"head_title_inner_spacing", {{titleElement, "<title>Quorum  Reads Under Partial Failure</title>"}},
                "head title differs from h1"},
        Variant{"head_title_letter_case", {{titleElement, "<title>quorum reads under partial failure</title>"}},
                "head title differs from h1"},
        Variant{"head_title_empty", {{titleElement, "<title></title>"}}, "head title differs from h1"},
        Variant{"head_title_blank", {{titleElement, "<title>   </title>"}}, "head title differs from h1"},
        Variant{"heading_text_before_head_title",
                {{heading1, "<h1> </h1>"}, {titleElement, "<title>Other</title>"}},
                "metadata values must not be empty"},
        Variant{"head_title_before_authors", {{titleElement, "<title>Other</title>"}, {authorsItems, ""}},
                "head title differs from h1"},
        Variant{"authors_empty", {{authorsItems, ""}}, "metadata list empty"},
        Variant{"authors_only_white_space", {{authorsItems, " \n "}}, "metadata list empty"},
        Variant{"authors_with_paragraph", {{"<li>Ben Sample</li>", "<p>Ben Sample</p>"}}, "metadata list requires li"},
        Variant{"authors_with_stray_text", {{authorsList, "<ul data-field=\"authors\">Ada"}},
                "text outside required semantic fields"},
        Variant{"authors_stray_text_before_wrong_child",
                {{authorsList, "<ul data-field=\"authors\">Ada"}, {"<li>Ben Sample</li>", "<p>Ben Sample</p>"}},
                "text outside required semantic fields"},
        Variant{"authors_item_with_link", {{"<li>Ben Sample</li>", "<li><a href=\"#abstract\">Ben Sample</a></li>"}},
                "metadata values must contain text only"},
        Variant{"authors_item_blank", {{"<li>Ben Sample</li>", "<li>&#160;</li>"}}, "metadata values must not be empty"},
        Variant{"authors_item_order", {{"<li>Ada Example</li>", "<li> </li>"}, {"<li>Ben Sample</li>", "<p>Ben Sample</p>"}},
                "metadata values must not be empty"},
        Variant{"text_before_keywords_heading",
                {{"data-section=\"keywords\">\n<h2>", "data-section=\"keywords\">Lead<h2>"}},
                "text outside required semantic fields"},
        Variant{"keywords_two_lists", {{keywordsItems, "<li>quorum</li></ul>\n<ul><li>replication</li>"}},
                "keywords must be one list"},
        Variant{"keywords_as_ol", {{"<ul>\n<li>quorum", "<ol>\n<li>quorum"}, {"replication</li>\n</ul>", "replication</li>\n</ol>"}},
                "keywords must be one list"},
        Variant{"keywords_empty", {{keywordsItems, ""}}, "metadata list empty"},
        Variant{"keyword_blank", {{"<li>quorum</li>", "<li> </li>"}}, "metadata values must not be empty"},
        Variant{"keyword_with_em", {{"<li>quorum</li>", "<li><em>quorum</em></li>"}}, "metadata values must contain text only"},
        Variant{"title_section_before_keywords",
                {{authorsItems, ""}, {keywordsItems, "<li>quorum</li></ul>\n<ul><li>replication</li>"}},
                "metadata list empty"},
        Variant{"keywords_before_audit", {{keywordsItems, ""}, {reviewList, "<dl>"}}, "metadata list empty"},
        Variant{"audit_without_review_list", {{reviewList, "<dl>"}}, "audit requires one review list"},
        Variant{"audit_with_two_review_lists",
                {{auditText, "<dl data-field=\"review\"><dt>a</dt><dd>b</dd></dl>"}},
                "audit requires one review list"},
        Variant{"review_list_as_ul",
                {{reviewList, "<dl>"}, {auditText, "<ul data-field=\"review\"><li>x</li></ul>"}},
                "audit requires one review list"},
        Variant{"review_list_nested_deeper",
                {{reviewList, "<blockquote><dl data-field=\"review\">"}, {"</dl>", "</dl></blockquote>"}},
                accepted},
        Variant{"review_list_with_stray_text", {{reviewerTerm, "stray<dt>Reviewer</dt>"}},
                "text outside required semantic fields"},
        Variant{"review_two_pairs", {{notePair, ""}}, "review requires three dt/dd pairs"},
        Variant{"review_four_pairs", {{notePair, "<dt>Note</dt>\n<dd data-field=\"note\">x</dd><dt>a</dt><dd>b</dd>"}},
                "review requires three dt/dd pairs"},
        Variant{"review_fields_out_of_order",
                {{"data-field=\"reviewer\"", "data-field=\"result\""}, {"data-field=\"result\">passed", "data-field=\"reviewer\">passed"}},
                "invalid review fields"},
        Variant{"review_dt_in_place_of_dd", {{resultValue, "<dt data-field=\"result\">passed</dt>"}}, "invalid review fields"},
        Variant{"review_dd_in_place_of_dt", {{reviewerTerm, "<dd>Reviewer</dd>"}}, "invalid review fields"},
        Variant{"review_value_with_comment", {{"Figures reproduced.", "Figures<!-- x --> reproduced."}},
                "metadata values must contain text only"},
        Variant{"review_value_blank", {{"Figures reproduced.", "  "}}, "metadata values must not be empty"},
        Variant{"review_field_order_before_values",
                {{"Figures reproduced.", "  "}, {resultValue, "<dd data-field=\"results\">passed</dd>"}},
                "invalid review fields"}),
    variantName);

// --- The element walk ----------------------------------------------------------

// The argument's first paragraph, replaced by the snippet given.
Variant inArgument(const char* name, std::string snippet, const char* expected) {
  // The snippet must get past the section rules, which run before the element walk: it needs at
  // least one element and some text. That is why many snippets carry a paragraph with an x, or an
  // x beside an image. An image alone would be refused as an empty section and its attributes
  // would never be looked at. The name and the expected result are kept as pointers, while the
  // snippet is moved into the edit.
  return Variant{name, {{argumentText, std::move(snippet)}}, expected};
}

// A table cell with the attribute given.
Variant cell(const char* name, const std::string& attribute, const char* expected) {
  // The attribute goes into the td tag as it stands, so it includes its own quotes and may be two
  // attributes, as in the rows that test which of them is reported. The cell holds an x, so the
  // same helper serves accepted and refused values.
  return inArgument(name, "<p>x</p><table><tr><td " + attribute + ">x</td></tr></table>", expected);
}

// The walk goes in document order and stops at the first fault. For one element a reserved id
// comes first, then rules on where the element may stand, then its attributes as written, and last
// a missing alt. Spans and image sizes are ASCII digits with an optional plus, any number of
// leading zeros and a value from 1 to 9223372036854775807; one more is refused. A list start may
// also be zero or negative, down to -9223372036854775808. Subheadings from h3 to h6 may come in
// any order.
INSTANTIATE_TEST_SUITE_P(
    elements, paper_template_variant,
    testing::Values(
        Variant{"body_with_class", {{bodyTag, "<body class=\"x\">"}}, "body attributes unsupported"},
        Variant{"body_attribute_before_content",
                {{bodyTag, "<body class=\"x\">"}, {argumentText, "<div>x</div>"}},
                "body attributes unsupported"},
        inArgument("div", "<div>x</div>", "unsupported element div"),
        inArgument("span_in_paragraph", "<p>A <span>read</span></p>", "unsupported element span"),
        inArgument("u", "<p><u>x</u></p>", "unsupported element u"),
        inArgument("small", "<p><small>x</small></p>", "unsupported element small"),
        inArgument("mark", "<p><mark>x</mark></p>", "unsupported element mark"),
        inArgument("abbr", "<p><abbr>x</abbr></p>", "unsupported element abbr"),
        inArgument("q", "<p><q>x</q></p>", "unsupported element q"),
        inArgument("nav", "<nav><p>x</p></nav>", "unsupported element nav"),
        inArgument("script", "<p>x</p><script>var x;</script>", "unsupported element script"),
        inArgument("style", "<p>x</p><style>p{}</style>", "unsupported element style"),
        inArgument("template", "<p>x</p><template><p>y</p></template>", "unsupported element template"),
        inArgument("meta_in_body", "<p>x</p><meta name=\"x\" content=\"y\">", "unsupported element meta"),
        inArgument("colgroup", "<p>x</p><table><colgroup><col></colgroup><tr><td>x</td></tr></table>",
                   "unsupported element colgroup"),
        Variant{"first_offending_section_wins",
                {{abstractBody, "<div>x</div>"}, {argumentText, "<span>x</span>"}},
                "unsupported element div"},
        inArgument("first_element_in_document_order", "<p>x<span>a</span></p><div>x</div>", "unsupported element span"),
        inArgument("paragraph_class", "<p class=\"x\">x</p>", "unsupported attribute class"),
        inArgument("paragraph_style", "<p style=\"color:red\">x</p>", "unsupported attribute style"),
        inArgument("paragraph_empty_data_section", "<p data-section=\"\">x</p>", "unsupported attribute data-section"),
        inArgument("anchor_target", "<p><a href=\"#abstract\" target=\"_blank\">x</a></p>", "unsupported attribute target"),
        inArgument("image_srcset",
                   "<p>x<img src=\"250101-001-02-d4e5f6.png\" alt=\"\" srcset=\"a 1x\" "
                   "data-sha256=\"d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3\"></p>",
                   "unsupported attribute srcset"),
        inArgument("time_with_class", "<p><time datetime=\"2025\" class=\"x\">2025</time></p>", "unsupported attribute class"),
        inArgument("global_attributes", "<p id=\"p1\" lang=\"de\" title=\"t\">x</p>", accepted),
        inArgument("data_attribute_other", "<p data-x=\"1\">x</p>", "unsupported attribute data-x"),
        inArgument("event_handler", "<p onclick=\"x()\">x</p>", "unsupported attribute onclick"),
        inArgument("reserved_id", "<p id=\"vesk-ui-panel\">x</p>", "reserved id prefix"),
        inArgument("reserved_id_before_attribute", "<p class=\"x\" id=\"vesk-ui-panel\">x</p>", "reserved id prefix"),
        inArgument("reserved_id_before_element_rules", "<h1 id=\"vesk-ui-x\">x</h1><p>y</p>", "reserved id prefix"),
        inArgument("reserved_prefix_later_in_id", "<p id=\"x-vesk-ui-panel\">x</p>", accepted),
        inArgument("reserved_prefix_other_case", "<p id=\"VESK-UI-panel\">x</p>", accepted),
        inArgument("nested_section", "<p>x</p><section><p>y</p></section>", "nested sections unsupported; use headings"),
        inArgument("nested_section_before_its_attributes", "<p>x</p><section class=\"x\"><p>y</p></section>",
                   "nested sections unsupported; use headings"),
        inArgument("article_in_section", "<p>x</p><article><h3>Aside</h3><p>y</p></article>", accepted),
        inArgument("section_in_nested_article", "<p>x</p><article><section><p>y</p></section></article>",
                   "nested sections unsupported; use headings"),
        inArgument("second_h1", "<h1>Again</h1><p>x</p>", "only title may use h1"),
        inArgument("h1_in_blockquote", "<p>x</p><blockquote><h1>Again</h1></blockquote>", "only title may use h1"),
        inArgument("h2_after_heading", "<p>x</p><h2>More</h2><p>y</p>", "subheadings start at h3"),
        inArgument("h2_in_blockquote", "<p>x</p><blockquote><h2>Quoted</h2></blockquote>", "subheadings start at h3"),
        inArgument("h2_in_figure", "<figure><h2>Figure</h2><figcaption>x</figcaption></figure>", "subheadings start at h3"),
        inArgument("h2_in_nested_article", "<p>x</p><article><h2>Aside</h2></article>", "subheadings start at h3"),
        Variant{"h6_right_after_heading", {{"<h2>Argument</h2>", "<h2>Argument</h2><h6>Detail</h6>"}}, accepted},
        inArgument("h3_after_h5", "<h5>a</h5><h3>b</h3><h4>c</h4><h6>d</h6><p>x</p>", accepted),
        inArgument("heading_with_class", "<h3 class=\"x\">a</h3>", "unsupported attribute class"),
        cell("colspan_zero", "colspan=\"0\"", "invalid positive integer attribute"),
        cell("colspan_negative", "colspan=\"-1\"", "invalid positive integer attribute"),
        cell("colspan_fraction", "colspan=\"1.5\"", "invalid positive integer attribute"),
        cell("colspan_leading_space", "colspan=\" 2\"", "invalid positive integer attribute"),
        cell("colspan_trailing_space", "colspan=\"2 \"", "invalid positive integer attribute"),
        cell("colspan_empty", "colspan=\"\"", "invalid positive integer attribute"),
        cell("colspan_sign_only", "colspan=\"+\"", "invalid positive integer attribute"),
        cell("colspan_two_signs", "colspan=\"+-1\"", "invalid positive integer attribute"),
        cell("colspan_exponent", "colspan=\"1e3\"", "invalid positive integer attribute"),
        cell("colspan_separator", "colspan=\"1_000\"", "invalid positive integer attribute"),
        cell("colspan_fullwidth_digit", "colspan=\"\xEF\xBC\x92\"", "invalid positive integer attribute"),
        cell("colspan_unit", "colspan=\"2px\"", "invalid positive integer attribute"),
        cell("colspan_plus_zero", "colspan=\"+0\"", "invalid positive integer attribute"),
        cell("colspan_beyond_64_bits", "colspan=\"9223372036854775808\"", "invalid positive integer attribute"),
        cell("colspan_far_beyond_64_bits", "colspan=\"99999999999999999999999999\"", "invalid positive integer attribute"),
        cell("colspan_plus_leading_zero", "colspan=\"+01\"", accepted),
        cell("colspan_leading_zeros", "colspan=\"0002\"", accepted),
        cell("colspan_largest", "colspan=\"9223372036854775807\"", accepted),
        cell("colspan_largest_zero_padded", "colspan=\"+0009223372036854775807\"", accepted),
        cell("rowspan_zero", "rowspan=\"0\"", "invalid positive integer attribute"),
        cell("rowspan_one", "rowspan=\"1\"", accepted),
        cell("td_width", "width=\"10\"", "unsupported attribute width"),
        cell("td_scope", "scope=\"row\"", "unsupported attribute scope"),
        cell("attribute_order_decides", "colspan=\"0\" class=\"x\"", "invalid positive integer attribute"),
        cell("attribute_order_decides_other_way", "class=\"x\" colspan=\"0\"", "unsupported attribute class"),
        inArgument("image_width_zero",
                   "<p>x<img src=\"250101-001-02-d4e5f6.png\" alt=\"\" width=\"0\" "
                   "data-sha256=\"d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3\"></p>",
                   "invalid positive integer attribute"),
        inArgument("image_height_fraction",
                   "<p>x<img src=\"250101-001-02-d4e5f6.png\" alt=\"\" height=\"2.0\" "
                   "data-sha256=\"d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3\"></p>",
                   "invalid positive integer attribute"),
        inArgument("image_size", "<p>x<img src=\"250101-001-02-d4e5f6.png\" alt=\"\" width=\"640\" height=\"+480\" "
                   "data-sha256=\"d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3\"></p>",
                   accepted),
        inArgument("list_start_negative", "<ol start=\"-3\"><li>x</li></ol>", accepted),
        inArgument("list_start_zero", "<ol start=\"0\"><li>x</li></ol>", accepted),
        inArgument("list_start_smallest", "<ol start=\"-9223372036854775808\"><li>x</li></ol>", accepted),
        inArgument("list_start_below_64_bits", "<ol start=\"-9223372036854775809\"><li>x</li></ol>", "invalid list start"),
        inArgument("list_start_word", "<ol start=\"three\"><li>x</li></ol>", "invalid list start"),
        inArgument("list_start_empty", "<ol start=\"\"><li>x</li></ol>", "invalid list start"),
        inArgument("list_start_minus_only", "<ol start=\"-\"><li>x</li></ol>", "invalid list start"),
        inArgument("ul_start", "<ul start=\"1\"><li>x</li></ul>", "unsupported attribute start"),
        inArgument("th_scope_capitals", "<table><tr><th scope=\"COL\">x</th></tr></table><p>x</p>", "invalid table scope"),
        inArgument("th_scope_unknown", "<table><tr><th scope=\"auto\">x</th></tr></table><p>x</p>", "invalid table scope"),
        inArgument("th_scope_empty", "<table><tr><th scope=\"\">x</th></tr></table><p>x</p>", "invalid table scope"),
        inArgument("th_scopes",
                   "<table><tr><th scope=\"row\">a</th><th scope=\"col\">b</th><th scope=\"rowgroup\">c</th>"
                   "<th scope=\"colgroup\" colspan=\"2\" rowspan=\"3\">d</th></tr></table><p>x</p>",
                   accepted),
        inArgument("image_without_alt",
                   "<p>x<img src=\"250101-001-02-d4e5f6.png\" "
                   "data-sha256=\"d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3\"></p>",
                   "image alt required"),
        inArgument("image_with_empty_alt",
                   "<p>x<img src=\"250101-001-02-d4e5f6.png\" alt=\"\" "
                   "data-sha256=\"d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3\"></p>",
                   accepted),
        inArgument("image_with_bare_alt",
                   "<p>x<img src=\"250101-001-02-d4e5f6.png\" alt "
                   "data-sha256=\"d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3\"></p>",
                   accepted),
        inArgument("attributes_before_missing_alt",
                   "<p>x<img src=\"250101-001-02-d4e5f6.png\" class=\"x\" "
                   "data-sha256=\"d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3\"></p>",
                   "unsupported attribute class"),
        Variant{"data_field_on_keywords_list", {{"<ul>\n<li>quorum", "<ul data-field=\"keywords\">\n<li>quorum"}},
                "invalid data-field position"},
        Variant{"data_field_authors_on_keywords_list", {{"<ul>\n<li>quorum", "<ul data-field=\"authors\">\n<li>quorum"}},
                "invalid data-field position"},
        Variant{"data_field_on_review_dt", {{reviewerTerm, "<dt data-field=\"reviewer\">Reviewer</dt>"}},
                "invalid data-field position"},
        Variant{"data_field_on_title_heading", {{heading1, "<h1 data-field=\"title\">Quorum Reads Under Partial Failure</h1>"}},
                "invalid data-field position"},
        Variant{"data_field_on_author_item", {{"<li>Ada Example</li>", "<li data-field=\"authors\">Ada Example</li>"}},
                "invalid data-field position"},
        inArgument("data_field_on_dd_outside_review", "<dl><dt>a</dt><dd data-field=\"note\">b</dd></dl>",
                   "invalid data-field position"),
        inArgument("data_field_authors_on_other_list", "<ul data-field=\"authors\"><li>x</li></ul>",
                   "invalid data-field position"),
        inArgument("data_field_empty", "<p data-field=\"\">x</p>", "invalid data-field position"),
        inArgument("review_list_outside_audit",
                   "<dl data-field=\"review\"><dt>a</dt><dd data-field=\"reviewer\">b</dd></dl>",
                   "invalid data-field position"),
        inArgument("data_field_before_other_attribute", "<p data-field=\"x\" class=\"y\">x</p>", "invalid data-field position"),
        inArgument("other_attribute_before_data_field", "<p class=\"y\" data-field=\"x\">x</p>", "unsupported attribute class"),
        inArgument("comment", "<p>x</p><!-- a comment -->", accepted),
        inArgument("table_without_tbody", "<table><caption>c</caption><tr><td>x</td></tr></table><p>x</p>", accepted)),
    variantName);

// --- Valid papers ------------------------------------------------------------

const support::Value* entry(const paper::Document& document, const std::string& key) {
  // Looks the key up without adding it, which the const document would not allow anyway. The
  // pointer refers into the document's own map, so it must not be used after the document is gone.
  auto found = document.Metadata.find(key);
  // Null means the key is absent, which is different from a key with an empty value. The tests on
  // the period rely on that difference.
  return found == document.Metadata.end() ? nullptr : &found->second;
}

// Compares the complete map, so a key too many fails the test as surely as a missing or wrong one.
// This also shows that an ordinary paper gets no period entry.
TEST(paper_template_valid, SmallPaperYieldsItsMetadata) {
  support::Result<paper::Document> document = paper::Parse(smallPaper());
  // ASSERT ends the test here, because the lines below reach into the document and there is none
  // after a refusal. The message is streamed only on failure, so error() is not called on a good
  // result.
  ASSERT_TRUE(document) << document.error();
  // The kinds of value matter as well as their contents: the format version is a 64-bit integer,
  // the template version stays text, authors and keywords are lists in the order of the page, and
  // the review is a map of its own whose keys are the data-field names.
  const support::Map expected = {
      {"format_version", support::Value(std::int64_t{3})},
      {"template_version", "1.0"},
      {"type", "paper"},
      {"subject", "Distributed systems"},
      {"title", "Quorum Reads Under Partial Failure"},
      {"authors", support::StringList{"Ada Example", "Ben Sample"}},
      {"keywords", support::StringList{"quorum", "replication"}},
      {"review", support::Map{{"reviewer", "Cora Check"}, {"result", "passed"}, {"note", "Figures reproduced."}}},
  };
  EXPECT_EQ(document->Metadata, expected);
}

// Uses a second fixture whose values have odd spacing, repeats and characters beyond ASCII, to
// show what Parse leaves alone when it takes the metadata. Single entries are compared here and
// not the whole map.
TEST(paper_template_valid, RichPaperPassesWithTrimmedValuesInDocumentOrder) {
  support::Result<paper::Document> document = paper::Parse(testutil::fixture("template-rich.html"));
  ASSERT_TRUE(document) << document.error();
  // A reference to the document held by the Result, which therefore has to stay in scope until the
  // last check.
  const paper::Document& d = document.value();
  // ASSERT and not EXPECT, because the next line follows the pointer and a missing entry would
  // crash the test program instead of failing one test.
  ASSERT_NE(entry(d, "template_version"), nullptr);
  // The version is kept as it was written and not turned into a number, so 2.17 can't be confused
  // with 2.170 or rounded.
  EXPECT_EQ(*entry(d, "template_version"), support::Value("2.17"));
  // A type other than paper and newsletter is accepted too, and since it is no newsletter it gets
  // no period, as the last check of this test confirms.
  EXPECT_EQ(*entry(d, "type"), support::Value("textbook"));
  // The text comes through as the same UTF-8 bytes, so this source file has to be saved as UTF-8
  // for the comparison to hold.
  EXPECT_EQ(*entry(d, "subject"), support::Value("分布式系统"));
  // Inner white space stays; surrounding white space goes; duplicates stay.
  EXPECT_EQ(*entry(d, "title"), support::Value("Consensus  Latency: A Field Guide"));
  // The repeated author is kept in its place and the space inside the second name survives: a list
  // is neither sorted nor stripped of duplicates.
  EXPECT_EQ(*entry(d, "authors"), support::Value(support::StringList{"Ada Example", "李 四", "Ada Example"}));
  // The two spaces in the second keyword are meant. Joining them into one here would break the
  // test, since only the ends of a value are trimmed.
  EXPECT_EQ(*entry(d, "keywords"), support::Value(support::StringList{"consensus", "tail  latency"}));
  // A result other than "passed" is accepted and handed on unchanged, so whoever reads the
  // metadata can't take a parsed paper for one that passed its review.
  EXPECT_EQ(*entry(d, "review"),
            support::Value(support::Map{{"reviewer", "Cora Check"}, {"result", "pending"}, {"note", "Tables  checked."}}));
  // The key is missing altogether for a type that is no newsletter; it is not present with an
  // empty map.
  EXPECT_EQ(entry(d, "period"), nullptr);
}

// The period suite shows only that a weekly newsletter is accepted; this test looks at the values
// that come out.
TEST(paper_template_valid, NewsletterGetsItsPeriod) {
  // The replacement begins with a type field of its own, so the paper's type is exchanged and not
  // given twice. The three period fields follow in the same place.
  const std::string newsletter = editedFirst(smallPaper(), {{typeMeta, newsletterMetas}});
  support::Result<paper::Document> document = paper::Parse(newsletter);
  ASSERT_TRUE(document) << document.error();
  // Guards the next line, which follows the pointer.
  ASSERT_NE(entry(document.value(), "period"), nullptr);
  // The keys are shorter than the names in the head: vesk-cadence becomes cadence,
  // vesk-period-start becomes start and vesk-period-end becomes end. The dates stay text. They run
  // from a Monday to the Sunday after it, seven days with both ends counted, and cross the turn of
  // the year.
  EXPECT_EQ(*entry(document.value(), "period"),
            support::Value(support::Map{{"cadence", "weekly"}, {"start", "2024-12-30"}, {"end", "2025-01-05"}}));
  EXPECT_EQ(*entry(document.value(), "type"), support::Value("newsletter"));
}

// Two papers of the same depth that differ only in the innermost element. The first shows that the
// depth itself is accepted; the second shows that the walk really gets to the bottom, and doesn't
// pass a deep paper by stopping early.
TEST(paper_template_valid, DeeplyNestedQuotesPassAndAFaultAtTheBottomIsFound) {
  // html, body, article, section and the quotes stay within 256 open tags.
  std::string open, close;
  // The 240 quotes, the four elements around them and the innermost paragraph make 245 open tags,
  // which leaves 11 to spare below 256. Raise the number past that and the test would meet the
  // nesting limit in place of the rule it is about.
  for (int i = 0; i < 240; ++i) {
    open += "<blockquote>";
    close += "</blockquote>";
  }
  // The opening tags all come before the innermost paragraph and the closing tags all after it, so
  // each quote contains the next one. Written as pairs they would be 240 quotes side by side and
  // the depth would not grow.
  const std::string deep = "<p>x</p>" + open + "<p>deep</p>" + close;
  EXPECT_EQ(parseError(editedFirst(smallPaper(), {{argumentText, deep}})), accepted);
  // An h2 takes the place of the innermost paragraph at the same depth, so a refusal here can only
  // come from the heading rule.
  const std::string deepFault = "<p>x</p>" + open + "<h2>deep</h2>" + close;
  EXPECT_EQ(parseError(editedFirst(smallPaper(), {{argumentText, deepFault}})), "subheadings start at h3");
}

// Tests volume where the test before it tests depth: a paper with very many elements must still
// pass when none of them breaks a rule.
TEST(paper_template_valid, LargeTableNearTheElementLimitPasses) {
  std::string rows;
  // Each turn adds three elements, a tr, a td and a th, so 24000 turns give 72000, in about 1.27
  // million bytes of text. Both cells carry an attribute whose value is checked, so the integer
  // rule and the scope rule each run 24000 times. More elements per row would bring the paper
  // nearer to the limit in the test's name.
  for (int i = 0; i < 24000; ++i) rows += "<tr><td colspan=\"1\">x</td><th scope=\"row\">y</th></tr>";
  // The table has no tbody of its own; HTML parsing supplies one, which adds a single element to
  // the total.
  const std::string big = editedFirst(smallPaper(), {{argumentText, "<p>x</p><table>" + rows + "</table>"}});
  support::Result<paper::Document> document = paper::Parse(big);
  // EXPECT is enough because nothing after it uses the document. On failure the message tells
  // whether a limit or a template rule refused the paper.
  EXPECT_TRUE(document) << document.error();
}

}  // namespace
