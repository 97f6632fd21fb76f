// Reading levels, single sections and extraction on parsed fixture papers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/testutil.h"
#include "paper/paper.h"
#include "read/read.h"

namespace {

namespace read = vesk::read;
using support::List;
using support::Map;
using support::Value;

using testutil::fixture;

// Each call parses the fixture anew and moves the document out, so a test may erase from it or
// take it apart without touching another test's copy. The check is EXPECT because gtest's ASSERT
// macros return without a value and can't be used in a function that returns one.
paper::Document parsed(const std::string& name) {
  auto document = paper::Parse(fixture(name));
  EXPECT_TRUE(document.ok()) << name << ": " << (document.ok() ? "" : document.error());
  return std::move(document).value();
}

// The section names of a Read result, in order.
std::vector<std::string> sectionNames(const Map& result) {
  std::vector<std::string> names;
  for (const Value& entry : *result.at("sections").as<List>()) {
    names.push_back(*entry.as<Map>()->at("section").as<std::string>());
  }
  return names;
}

// The index is a position in this result's list, not a fixed section number. The two agree for a
// "full" read, where 0 is the title, 3 the conclusion and 5 the audit; a read of one named section
// has only index 0.
std::string content(const Map& result, size_t index) {
  const List& sections = *result.at("sections").as<List>();
  return *sections.at(index).as<Map>()->at("content").as<std::string>();
}

// The paper is parsed once for the suite and shared by its tests, so they must leave it unchanged;
// a test that alters a document parses its own.
class read_template_paper : public testing::Test {
 protected:
  static void SetUpTestSuite() { document = new paper::Document(parsed("template.html")); }
  static void TearDownTestSuite() { delete document; }
  static paper::Document* document;
};
// Null until SetUpTestSuite runs, which is before the first test body, so case tables that hold
// this pointer are built inside the tests.
paper::Document* read_template_paper::document = nullptr;

// Each level is a prefix of one fixed order, so a count is enough to describe it: "conclusion" has
// 4 and gives title, keywords, abstract and conclusion. An empty level reads as "overview" and is
// reported under that name.
TEST_F(read_template_paper, LevelsTakeSectionsFromTheFront) {
  const std::vector<std::string> all = {"title",      "keywords", "abstract",
                                        "conclusion", "argument", "audit"};
  struct Case {
    std::string level;
    std::string reported;
    size_t count;
  };
  for (const Case& c : std::vector<Case>{{"", "overview", 3},
                                         {"overview", "overview", 3},
                                         {"conclusion", "conclusion", 4},
                                         {"argument", "argument", 5},
                                         {"audit", "audit", 6},
                                         {"full", "full", 6}}) {
    auto result = read::Read(document, c.level, "");
    ASSERT_TRUE(result.ok()) << c.level << ": " << result.error();
    // The exact size makes an added key fail here: the four are format, level, sections and
    // metadata.
    EXPECT_EQ(result->size(), 4u);
    EXPECT_EQ(result->at("format"), Value("markdown"));
    EXPECT_EQ(result->at("level"), Value(c.reported)) << c.level;
    EXPECT_EQ(sectionNames(*result), std::vector<std::string>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.count)))
        << c.level;
  }
  auto full = read::Read(document, "full", "");
  auto audit = read::Read(document, "audit", "");
  ASSERT_TRUE(full.ok() && audit.ok());
  // Compares the rendered contents too, not just the names; the two results differ in the level
  // they report.
  EXPECT_EQ(full->at("sections"), audit->at("sections"));
}

// A named section gives a list of one and isn't bound by the level: "overview" stops after the
// abstract, yet the audit is returned. The level is still checked and reported.
TEST_F(read_template_paper, SectionReplacesTheLevelsList) {
  auto result = read::Read(document, "overview", "audit");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(sectionNames(*result), std::vector<std::string>{"audit"});
  EXPECT_EQ(result->at("level"), Value("overview"));
  auto noLevel = read::Read(document, "", "title");
  ASSERT_TRUE(noLevel.ok());
  EXPECT_EQ(noLevel->at("level"), Value("overview"));
  EXPECT_EQ(sectionNames(*noLevel), std::vector<std::string>{"title"});
}

// Rows with several bad arguments pin the order of the checks: document first, then level, then
// section. So a null document with "bogus" twice reports the paper, and a valid document with the
// same arguments reports the level. Names match exactly, which rules out a capital or a trailing
// space.
TEST_F(read_template_paper, ReadRefusals) {
  struct Case {
    const paper::Document* document;
    std::string level;
    std::string section;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {nullptr, "overview", "title", "paper is required"},
           {nullptr, "bogus", "bogus", "paper is required"},
           {document, "Overview", "", "unknown reading level"},
           {document, "bogus", "title", "unknown reading level"},
           {document, "full ", "", "unknown reading level"},
           {document, "bogus", "bogus", "unknown reading level"},
           {document, "overview", "references", "unknown paper section"},
           {document, "", "Title", "unknown paper section"},
       }) {
    auto result = read::Read(c.document, c.level, c.section);
    ASSERT_FALSE(result.ok()) << c.level << "/" << c.section;
    EXPECT_EQ(result.error(), c.message) << c.level << "/" << c.section;
  }
}

TEST_F(read_template_paper, MissingSectionElement) {
  paper::Document partial = parsed("template.html");
  // Only the node goes; the section's entries in Sections and Text stay, so the failure shows that
  // Read renders from nodes.
  partial.nodes.erase("argument");
  // Succeeds because this level takes the first four sections and the argument is the fifth; a gap
  // matters only to a read that reaches it.
  auto overview = read::Read(&partial, "conclusion", "");
  EXPECT_TRUE(overview.ok());
  for (auto [level, section] : std::vector<std::pair<std::string, std::string>>{
           {"argument", ""}, {"", "argument"}}) {
    auto result = read::Read(&partial, level, section);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "missing paper section");
  }
}

// Even the lowest level carries the complete metadata, so it doesn't depend on which sections are
// read.
TEST_F(read_template_paper, MetadataIsTheWholeMap) {
  auto result = read::Read(document, "", "");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->at("metadata"), Value(document->Metadata));
  const Map& metadata = *result->at("metadata").as<Map>();
  EXPECT_EQ(metadata.at("format_version"), Value(std::int64_t{3}));
  EXPECT_EQ(metadata.at("template_version"), Value("1.0"));
  EXPECT_EQ(metadata.at("title"), Value("Quorum Reads Under Partial Failure"));
}

TEST_F(read_template_paper, SectionsAsMarkdown) {
  auto result = read::Read(document, "full", "");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(content(*result, 0), "# Quorum Reads Under Partial Failure\n\n- Ada Example\n- Ben Sample");
  EXPECT_EQ(content(*result, 1), "## Keywords\n\n- quorum\n- replication");
  // The link's citation strength follows it in braces; the links in the conclusion and argument
  // carry none and end at the closing parenthesis.
  EXPECT_EQ(content(*result, 2),
            "## Abstract\n\nWe measure quorum reads when one replica of three is slow, building on "
            "[an earlier paper](250101-002-0f1e2d.html) {cite: strong}.");
  EXPECT_EQ(content(*result, 3),
            "## Conclusion\n\nRead latency follows the second-fastest replica; see "
            "[the argument](#argument).");
  EXPECT_EQ(content(*result, 4),
            "## Argument\n\nA read waits for two answers of three.\n\n"
            "![Latency by replica](250101-001-02-d4e5f6.png)\n\n"
            "The method follows [the usual definition](https://example.org/quorum).");
  // Labels and their values come out as separate paragraphs, in document order, with nothing
  // joining a pair.
  EXPECT_EQ(content(*result, 5),
            "## Audit\n\nReviewed before publication.\n\nReviewer\n\nCora Check\n\nResult\n\n"
            "passed\n\nNote\n\nFigures reproduced.");
}

// An empty format means "text". For keywords that is the metadata's list rather than a string; the
// other sections give their entry in Text, and "html" gives the entry in Sections.
TEST_F(read_template_paper, Extract) {
  struct Case {
    std::string section;
    std::string format;
    Value expected;
  };
  const Value keywords = document->Metadata.at("keywords");
  // Pins the fixture's list first, so the rows below can't pass by comparing two equally empty
  // values.
  EXPECT_EQ(keywords, Value(support::StringList{"quorum", "replication"}));
  for (const Case& c : std::vector<Case>{
           {"keywords", "text", keywords},
           {"keywords", "", keywords},
           {"keywords", "html", Value(document->Sections.at("keywords"))},
           {"abstract", "text", Value(document->Text.at("abstract"))},
           {"abstract", "", Value(document->Text.at("abstract"))},
           {"title", "html", Value(document->Sections.at("title"))},
       }) {
    auto value = read::Extract(document, c.section, c.format);
    ASSERT_TRUE(value.ok()) << c.section << "/" << c.format << ": " << value.error();
    EXPECT_EQ(*value, c.expected) << c.section << "/" << c.format;
  }
  // Plain text runs the heading into the first sentence and keeps a link's label without its
  // target.
  EXPECT_EQ(*read::Extract(document, "conclusion", "text"),
            Value("Conclusion Read latency follows the second-fastest replica; see the argument."));
  EXPECT_EQ(*read::Extract(document, "keywords", "html"),
            Value("\n<h2>Keywords</h2>\n<ul>\n<li>quorum</li>\n<li>replication</li>\n</ul>\n"));
}

// Here a null document is reported as an unknown section, unlike in Read, which says the paper is
// required. The section is checked before the format, as "references" with "markdown" shows, and
// "markdown" is not a format Extract accepts.
TEST_F(read_template_paper, ExtractRefusals) {
  struct Case {
    const paper::Document* document;
    std::string section;
    std::string format;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {nullptr, "title", "text", "unknown paper section"},
           {document, "references", "text", "unknown paper section"},
           {document, "references", "markdown", "unknown paper section"},
           {document, "", "html", "unknown paper section"},
           {document, "title", "markdown", "unknown extraction format"},
           {document, "keywords", "TEXT", "unknown extraction format"},
       }) {
    auto value = read::Extract(c.document, c.section, c.format);
    ASSERT_FALSE(value.ok()) << c.section << "/" << c.format;
    EXPECT_EQ(value.error(), c.message) << c.section << "/" << c.format;
  }
}

// The form that takes the document apart gives the same answers and
// failures as the copying one, and moves the section's string out.
TEST(read_extract, MovingFormAnswersAsTheCopyingOne) {
  const paper::Document original = parsed("template.html");
  for (std::string_view section : paper::sectionNames) {
    for (std::string_view format : {"", "text", "html", "markdown"}) {
      // Parsed inside the loop because the moving form consumes its document; the original serves
      // every copying call.
      paper::Document taken = parsed("template.html");
      auto copied = read::Extract(&original, section, format);
      auto moved = read::Extract(std::move(taken), section, format);
      ASSERT_EQ(copied.ok(), moved.ok()) << section << "/" << format;
      if (!copied.ok()) {
        EXPECT_EQ(moved.error(), copied.error()) << section << "/" << format;
        // Both forms failed, which "markdown" is listed to provoke, so there is no value to
        // compare.
        continue;
      }
      EXPECT_EQ(*moved, *copied) << section << "/" << format;
    }
  }
  paper::Document taken = parsed("template.html");
  auto unknown = read::Extract(std::move(taken), "references", "text");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "unknown paper section");

  paper::Document source = parsed("template.html");
  // The address must be noted before the move. Equal text alone wouldn't tell a move from a copy;
  // the same buffer at the end does.
  const char* storage = source.Text.at("argument").data();
  auto argument = read::Extract(std::move(source), "argument", "text");
  ASSERT_TRUE(argument.ok());
  // Long enough to live outside the string object, so a move keeps its storage.
  ASSERT_GT(argument->as<std::string>()->size(), 15u);
  EXPECT_EQ(argument->as<std::string>()->data(), storage);
}

// A missing list is a success holding null, not an error. Only the metadata entry is erased, so
// the text form doesn't fall back on the section's own markup.
TEST(read_extract, KeywordsAbsentGiveNull) {
  paper::Document document = parsed("template.html");
  document.Metadata.erase("keywords");
  auto value = read::Extract(&document, "keywords", "text");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, Value(nullptr));
}

// The older format gives keywords as a List of Values, where the template paper gives a
// StringList, and its page count is a double while the format version is an integer.
TEST(read_legacy_paper, KeywordsAreTheDecodedJsonAndSectionsRender) {
  paper::Document document = parsed("legacy.html");
  auto keywords = read::Extract(&document, "keywords", "text");
  ASSERT_TRUE(keywords.ok());
  EXPECT_EQ(*keywords, Value(List{Value("leases"), Value("clocks")}));

  auto result = read::Read(&document, "full", "");
  ASSERT_TRUE(result.ok()) << result.error();
  const Map& metadata = *result->at("metadata").as<Map>();
  EXPECT_EQ(metadata.at("format_version"), Value(std::int64_t{2}));
  EXPECT_EQ(metadata.at("pages"), Value(4.0));
  EXPECT_EQ(content(*result, 0), "# Clock Skew in Lease Renewal\n\nDana Legacy, Eli Older");
  // Inline code keeps a space inside each backtick, and the figure's caption follows the image as
  // its own paragraph.
  EXPECT_EQ(content(*result, 4),
            "## Argument\n\nA holder with drift *d* renews at ` t/2 - d `.\n\n"
            "![Drift over time](240301-007-02-beef42.png)\n\nDrift over time\n\n"
            "Clock sources follow [the usual protocol](https://example.org/ntp).");
}

TEST(read_rich_paper, EveryLevelRenders) {
  paper::Document document = parsed("template-rich.html");
  auto result = read::Read(&document, "full", "");
  ASSERT_TRUE(result.ok()) << result.error();
  const std::string conclusion = content(*result, 3);
  // Numbering may start below zero and counts up, from -2 to -1; the nested lists are indented by
  // four spaces and then six.
  EXPECT_NE(conclusion.find("-2. Measure first.\n-1. Then model:\n\n    - queueing\n"
                            "    - replication\n\n      3. nested deeper"),
            std::string::npos)
      << conclusion;
  const std::string argument = content(*result, 4);
  // Rows are padded to the widest, here three cells: the header and the B row gain one empty cell,
  // the "n = 1000" row two.
  EXPECT_NE(argument.find("Median and tail latency\n\n| System | Latency (ms) |  |\n"
                          "| --- | --- | --- |\n| A | 3 | 9 |\n| B | 4 |  |\n| n = 1000 |  |  |"),
            std::string::npos)
      << argument;
  // Runs of one and two backticks are left as they are, since neither can close a fence of three.
  EXPECT_NE(argument.find("```\nquorum = n / 2 + 1\necho `date` ``twice``\n\n```\n"),
            std::string::npos)
      << argument;
  // The delimiter must be longer than any run inside: one backtick is enough for the first, while
  // the second holds runs of two and needs three.
  EXPECT_NE(argument.find("Inline ` read(k) ` and ``` ``fenced`` ```."), std::string::npos)
      << argument;
}

}  // namespace
