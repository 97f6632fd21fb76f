// Where Parse's refusals lie: locate's reading of lines, columns and
// attributes, and the places Parse gives its refusals with either overload.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "common/testutil.h"
#include "paper/paper.h"

namespace {

using testutil::fixture;

// "line:column" of place in bytes, or "none".
std::string at(std::string_view bytes, const support::Place& place) {
  std::optional<paper::Location> location = paper::locate(bytes, place);
  if (!location) return "none";
  return std::to_string(location->line) + ":" + std::to_string(location->column);
}

TEST(paper_locate, LinesColumnsAndAttributes) {
  const std::string text = "ab\n\t\xc3\xa9\xe2\x82\xacx\n<p a=\"1 > 2\" b='x' c=d/e f>";
  EXPECT_EQ(at(text, {0}), "1:1");
  EXPECT_EQ(at(text, {2}), "1:3");   // the line feed ends line 1
  EXPECT_EQ(at(text, {3}), "2:1");
  EXPECT_EQ(at(text, {4}), "2:2");   // a tab is one column
  EXPECT_EQ(at(text, {9}), "2:4");   // two- and three-byte characters are one column each
  EXPECT_EQ(at(text, {text.size()}), "3:28");  // just past the end
  // An attribute is placed where its name begins.
  const size_t tag = text.find("<p");
  EXPECT_EQ(at(text, {tag}), "3:1");
  EXPECT_EQ(at(text, {tag, text.find("b='x'")}), "3:14");
  EXPECT_EQ(at(text, {tag, text.find("f>")}), "3:26");
  EXPECT_EQ(at(text, {tag, text.size() + 1}), "3:1");  // outside the input: the tag
  EXPECT_EQ(at(text, {}), "none");
  EXPECT_EQ(at(text, {text.size() + 1}), "none");
}

// Both overloads of Parse give the same message and place.
std::string refusal(const std::string& page) {
  auto viewed = paper::Parse(std::string_view(page));
  auto moved = paper::Parse(std::string(page));
  EXPECT_FALSE(viewed.ok());
  EXPECT_FALSE(moved.ok());
  if (viewed.ok() || moved.ok()) return "accepted";
  EXPECT_EQ(viewed.error(), moved.error());
  EXPECT_EQ(viewed.place().offset, moved.place().offset);
  EXPECT_EQ(viewed.place().attribute, moved.place().attribute);
  return viewed.error() + " @" + at(page, viewed.place());
}

using testutil::editFirst;

TEST(paper_locate, PlacesOfRefusals) {
  const std::string legacy = fixture("legacy.html");
  const std::string page = fixture("template.html");
  struct Case {
    const std::string& base;
    std::string_view old;
    std::string_view replacement;
    std::string expected;
  };
  const Case cases[] = {
      {legacy, "<script id=\"paper-metadata\" type=\"application/json\">",
       "<script id=\"paper-metadata\" type=\"application/json\" class=\"m\">",
       "invalid metadata script attributes @6:53"},
      {legacy, "<script id=\"paper-metadata\" type=\"application/json\">",
       "<script id=\"paper-metadata\" type=\"text/json\">", "invalid legacy metadata script @6:29"},
      {legacy, "\"pages\": 4\n}", "\"pages\": 4\n", "invalid legacy metadata JSON @16:1"},
      {legacy, "<meta charset=\"utf-8\">", "<meta charset=\"utf-8\"><meta http-equiv=\"Refresh\">",
       "meta refresh unsupported @4:29"},
      {legacy, "<h1>", "<title>x</title><h1>", "expected exactly one title @23:1"},
      {page, "</head>", "<meta name=\"vesk-cadence\" content=\"daily\">\n</head>",
       "period only permitted for newsletter @12:27"},
      {page, "<html lang=\"en\">", "<html lang=\"en\" dir=\"ltr\">", "html only permits lang @2:17"},
      {page, "<html lang=\"en\">", "<html lang=\" \">", "html lang is required @2:7"},
      {page, "<body>", "<body class=\"x\">", "body attributes unsupported @13:7"},
      {page, "<h2>Audit</h2>", "<h2>Audit</h2><h2>Again</h2>", "subheadings start at h3 @44:15"},
      {page, "<dd data-field=\"result\">passed</dd>", "<dd data-field=\"result\"></dd>",
       "metadata values must not be empty @50:1"},
      {page, "<p>A read waits", "<p>A \xe2\x82\xac <img src=\"x.png\" alt=\"\">read waits",
       "expected flat published filename @39:8"},
      // An empty end tag makes no characters: the text starts after it.
      {page, "</article>", "</article></>stray", "text outside article @55:14"},
      {page, "</article>", "</article> </>stray", "text outside article @55:15"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal(editFirst(c.base, c.old, c.replacement)), c.expected) << c.replacement;
  }
}

TEST(paper_locate, ReferencePlacesFollowTheReferences) {
  auto document = paper::Parse(fixture("template.html"));
  ASSERT_TRUE(document.ok());
  const std::string page = fixture("template.html");
  std::vector<std::string> places;
  for (const paper::Reference& reference : document->References) places.push_back(at(page, reference.place));
  EXPECT_EQ(places, (std::vector<std::string>{"31:75", "35:57", "40:4", "11:1"}));
}

// A refusal about an attribute is placed at the name the tokenizer read,
// whatever its first character: the tags below repeat an id that the page
// already holds, or carry an attribute no element allows.
TEST(paper_locate, AttributesArePlacedWhereTheTokenizerReadTheirNames) {
  const std::string page = fixture("template.html");
  const std::string_view old = "<p>A read waits";
  struct Case {
    std::string_view tag;
    std::string expected;
  } cases[] = {
      {"<p = id=title>", "duplicate element id @39:6"},
      {"<p == id=title>", "unsupported attribute = @39:4"},  // "id=title" is the value of "="
      {"<p =\"x\" id=title>", "duplicate element id @39:9"},
      {"<p a/id=title>", "duplicate element id @39:6"},
      {"<p/ / id=title>", "duplicate element id @39:7"},
      {"<p \"a id=title>", "duplicate element id @39:7"},
      {"<p 'a'b id=title>", "duplicate element id @39:9"},
      {"<p <x id=title>", "duplicate element id @39:7"},
      {"<p title=\"a\"id=title>", "duplicate element id @39:13"},
      {"<p title='>' id=title>", "duplicate element id @39:14"},
      {"<p title=a/ id=title>", "duplicate element id @39:13"},
      {"<p alt id=title />", "duplicate element id @39:8"},
      {"<p\tID\n=\ntitle>", "duplicate element id @39:4"},
      {"<p =x>", "unsupported attribute =x @39:4"},
      {"<p \"x\"=1>", "unsupported attribute \"x\" @39:4"},
      {"<p <x>", "unsupported attribute <x @39:4"},
      {"<p title a<b>", "unsupported attribute a<b @39:10"},
      {"<p ='>", "unsupported attribute =' @39:4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal(editFirst(page, old, std::string(c.tag) + "A read waits")), c.expected) << c.tag;
  }
}

}  // namespace
