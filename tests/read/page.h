// Small HTML pages parsed by the real HTML5 tree builder, and the Markdown
// of a fragment placed in a section, for the read package's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "read/markdown.h"
#include "read/read.h"
#include "html/html.h"

namespace read_test {

using html::Kind;
using html::Node;
namespace read = vesk::read;

// A parsed page that keeps its tree alive.
struct Page {
  std::unique_ptr<html::Tree> tree;

  // The first element with the tag, in document order.
  const Node* find(std::string_view tag) const {
    std::vector<const Node*> stack{tree->document};
    while (!stack.empty()) {
      const Node* node = stack.back();
      stack.pop_back();
      if (node->kind == Kind::Element && node->data == tag) return node;
      std::vector<const Node*> children;
      for (const Node* c = node->firstChild; c; c = c->nextSibling) children.push_back(c);
      stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return nullptr;
  }
};

inline Page parsePage(std::string_view html) {
  auto result = html::parse(
      html, [](const html::Token&) { return support::Status(); },
      html::Limits{10'000'000, 100'000});
  EXPECT_EQ(result.failure, html::Failure::None);
  return Page{std::move(result.tree)};
}

// The fragment as the content of a section of a page.
inline Page sectionPage(std::string_view fragment) {
  return parsePage("<!DOCTYPE html><html><head><title>t</title></head><body><section>" +
                   std::string(fragment) + "</section></body></html>");
}

inline std::string sectionMarkdown(std::string_view fragment) {
  Page page = sectionPage(fragment);
  const Node* section = page.find("section");
  EXPECT_NE(section, nullptr);
  return section ? read::markdownChildren(section) : std::string();
}

struct Case {
  std::string name;
  std::string html;
  std::string markdown;
};

inline void expectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(sectionMarkdown(c.html), c.markdown) << c.name << "\nHTML: " << c.html;
  }
}

}  // namespace read_test
