// The characters of text and attribute values in the tree and the tokens, as
// the HTML standard reads them where the library's own reading differs.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "html/html.h"

namespace {

using support::Status;
using html::Kind;
using html::Node;
using html::Token;
using html::TokenType;

constexpr html::Limits generous{100'000, 1'000};

// The nodes of the tree in document order, each as one line: elements by
// name (attributes as [key=value]), text in quotes, comments after "#".
std::string outline(std::string_view html) {
  auto result = html::parse(html, [](const Token&) { return Status(); }, generous);
  EXPECT_EQ(result.failure, html::Failure::None) << html;
  if (!result.tree) return {};
  std::string out;
  using Walk = html::PreOrder<const Node>;
  for (Walk walk(result.tree->document); !walk.done(); walk.next()) {
    const Node* node = walk.node();
    if (node->kind == Kind::Document) continue;
    out += std::string(walk.depth() * 2 - 2, ' ');
    switch (node->kind) {
      case Kind::Element:
        out += "<" + std::string(node->data) + ">";
        for (const auto& a : node->attributes()) out += " [" + std::string(a.key) + "=" + std::string(a.value) + "]";
        break;
      case Kind::Text: out += "\"" + std::string(node->data) + "\""; break;
      case Kind::Comment: out += "#" + std::string(node->data); break;
      case Kind::Doctype: out += "!" + std::string(node->data); break;
      case Kind::Document: break;
    }
    out += "\n";
  }
  return out;
}

TEST(html_characters, TreesFollowTheStandardsReading) {
  struct Case {
    std::string_view html;
    std::string_view outline;
  };
  const Case cases[] = {
      // A legacy reference without ";" keeps the letters read past it; in an
      // attribute value it stays as written when a letter follows.
      {"<p title=\"a&notb&not\">x &noti</p>",
       "<html>\n  <head>\n  <body>\n    <p> [title=a&notb\xC2\xAC]\n      \"x \xC2\xACi\"\n"},
      // CR LF and a lone CR are one LF before references are read.
      {"<pre>a\r&amp;\nb\r&\nc</pre>", "<html>\n  <head>\n  <body>\n    <pre>\n      \"a\n&\nb\n&\nc\"\n"},
      {"<p title=\"a\r\n&amp;\rb\">", "<html>\n  <head>\n  <body>\n    <p> [title=a\n&\nb]\n"},
      // White space written as references stays in the table ...
      {"<table>&#32;<tr><td>b</td>&Tab;&NewLine;</tr></table>",
       "<html>\n  <head>\n  <body>\n    <table>\n      \" \"\n      <tbody>\n        <tr>\n          <td>\n"
       "            \"b\"\n          \"\t\n\"\n"},
      // ... while other text written as references is still moved before it.
      {"<table>&#65;<tr><td>b</td></tr></table>",
       "<html>\n  <head>\n  <body>\n    \"A\"\n    <table>\n      <tbody>\n        <tr>\n          <td>\n"
       "            \"b\"\n"},
      // In the head it does not end the head.
      {"<head>&#9;&#10;<title>t</title></head>",
       "<html>\n  <head>\n    \"\t\n\"\n    <title>\n      \"t\"\n  <body>\n"},
      // RCDATA reads references; a doctype's name does not.
      {"<!DOCTYPE ht&amp;ml><textarea>\r\n&lt;x&gt</textarea>",
       "!ht&amp;ml\n<html>\n  <head>\n  <body>\n    <textarea>\n      \"<x>\"\n"},
      // Raw text and comments read none.
      {"<style>&amp;</style><!--&amp;-->", "<html>\n  <head>\n    <style>\n      \"&amp;\"\n    #&amp;\n  <body>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(outline(c.html), c.outline) << c.html;
}

TEST(html_characters, TokensCarryTheirTextAndSources) {
  std::vector<std::string> seen;
  std::string_view html = "a &amp b<p id=\"x&lt;\" class=y>c</p><script>&amp;</script><!--d-->";
  auto result = html::parse(
      html,
      [&](const Token& t) {
        std::string line;
        switch (t.type) {
          case TokenType::Text:
            line = "text [" + std::string(t.text) + "] from [" + std::string(t.source) + "]";
            break;
          case TokenType::Comment:
            line = "comment [" + std::string(t.text) + "]";
            break;
          case TokenType::StartTag:
            line = "start " + std::string(t.name);
            EXPECT_EQ(t.valueSources->size(), t.attributes->size());
            for (size_t i = 0; i < t.attributes->size(); ++i) {
              line += " [" + std::string((*t.attributes)[i].value) + "] from [" + std::string((*t.valueSources)[i]) + "]";
            }
            break;
          default:
            return Status();
        }
        seen.push_back(line);
        return Status();
      },
      generous);
  ASSERT_EQ(result.failure, html::Failure::None);
  const std::vector<std::string> expected = {
      "text [a & b] from [a &amp b]",
      "start p [x<] from [x&lt;] [y] from [y]",
      "text [c] from [c]",
      "start script",
      "text [&amp;] from []",
      "comment [d]",
  };
  EXPECT_EQ(seen, expected);
}

}  // namespace
