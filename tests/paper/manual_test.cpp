// The paper format's manual page against the parser's tables. Each list the
// page marks (between the scdoc comments "; begin NAME" and "; end NAME")
// must name exactly the entries of the table it documents, so that the page
// cannot drift from the rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/testutil.h"
#include "paper/paper.h"
#include "paper/vocabulary.h"

namespace {

using Words = std::vector<std::string>;

const std::string& manual() {
  static const std::string text = testutil::fileBytes(std::string(VESK_SOURCE_DIR) + "/doc/vesk-paper.5.scd.in");
  return text;
}

// The words written in bold (*word*) on one line, in order.
Words boldWords(std::string_view line) {
  Words words;
  size_t open = line.find('*');
  while (open != std::string_view::npos) {
    const size_t close = line.find('*', open + 1);
    if (close == std::string_view::npos) {
      ADD_FAILURE() << "unpaired * in: " << line;
      break;
    }
    words.emplace_back(line.substr(open + 1, close - open - 1));
    open = line.find('*', close + 1);
  }
  return words;
}

// The entries of the list marked NAME: one item per entry line (a line that
// starts with a bold word), holding that line's bold words. Inside a list,
// every other line is blank or a description (it starts with a tab); any
// other line fails the test, as does a list marked not exactly once.
std::vector<Words> markedList(std::string_view name) {
  const std::string& page = manual();
  const std::string begin = "\n; begin " + std::string(name) + "\n";
  const std::string end = "\n; end " + std::string(name) + "\n";
  const size_t from = page.find(begin);
  const size_t to = from == std::string::npos ? from : page.find(end, from);
  if (from == std::string::npos || to == std::string::npos || page.find(begin, from + 1) != std::string::npos) {
    ADD_FAILURE() << "the list " << name << " is not marked exactly once";
    return {};
  }
  std::vector<Words> entries;
  std::istringstream lines(page.substr(from + begin.size(), to + 1 - from - begin.size()));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line.front() == '\t') continue;
    if (line.front() != '*') {
      ADD_FAILURE() << "unexpected line in the list " << name << ": " << line;
      continue;
    }
    entries.push_back(boldWords(line));
  }
  if (entries.empty()) ADD_FAILURE() << "the list " << name << " is empty";
  return entries;
}

// Every bold word of the list's entry lines, in page order.
Words listed(std::string_view name) {
  Words words;
  for (const Words& entry : markedList(name)) words.insert(words.end(), entry.begin(), entry.end());
  return words;
}

Words sorted(Words words) {
  std::sort(words.begin(), words.end());
  return words;
}

template <class Table>
Words wordsOf(const Table& table) {
  return Words(table.begin(), table.end());
}

std::string joined(const Words& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// The page's list names each entry of the table once and nothing else;
// order aside. A failure names the entries the page lacks and those it has
// beyond the table (an entry named twice among them).
void expectSameEntries(std::string_view list, const Words& page, const Words& table) {
  const Words pageSorted = sorted(page);
  const Words tableSorted = sorted(table);
  Words lacking;
  Words extra;
  std::set_difference(tableSorted.begin(), tableSorted.end(), pageSorted.begin(), pageSorted.end(),
                      std::back_inserter(lacking));
  std::set_difference(pageSorted.begin(), pageSorted.end(), tableSorted.begin(), tableSorted.end(),
                      std::back_inserter(extra));
  EXPECT_TRUE(lacking.empty()) << "the page's list " << list << " lacks: " << joined(lacking);
  EXPECT_TRUE(extra.empty()) << "the page's list " << list << " has beyond the rules: " << joined(extra);
}

// The words of a list separated by single spaces.
Words split(std::string_view list) {
  Words words;
  std::istringstream in{std::string(list)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

TEST(ManualPage, ListsInTheRulesOrderNameTheTablesEntriesInOrder) {
  // Sections and review fields stand in the paper in this order.
  EXPECT_EQ(listed("sections"), wordsOf(paper::sectionNames));
  EXPECT_EQ(listed("review-fields"), wordsOf(paper::reviewFields));
}

TEST(ManualPage, ValueListsNameExactlyTheTablesEntries) {
  const struct {
    std::string_view list;
    Words table;
  } cases[] = {
      {"types", wordsOf(paper::paperTypes)},
      {"cadences", wordsOf(paper::cadenceNames)},
      {"strengths", wordsOf(paper::citationStrengths)},
      {"review-results", wordsOf(paper::reviewResults)},
      {"table-scopes", wordsOf(paper::tableScopes)},
      {"stylesheet-attributes", split(paper::stylesheetAttributes)},
      {"global-attributes", split(paper::globalAttributes)},
  };
  for (const auto& c : cases) expectSameEntries(c.list, listed(c.list), c.table);
}

TEST(ManualPage, MetaFieldsAreThePermittedMetaNames) {
  Words names;
  for (const paper::MetaName& meta : paper::metaNames) names.emplace_back(meta.name);
  expectSameEntries("meta-fields", listed("meta-fields"), names);
}

TEST(ManualPage, ElementsAreThePermittedElements) {
  Words tags;
  for (const paper::ElementRule& rule : paper::elementRules) tags.emplace_back(rule.tag);
  expectSameEntries("elements", listed("elements"), tags);
}

TEST(ManualPage, EachElementsFurtherAttributesAreListedUnderIt) {
  // The page's entries "*element*: *attribute*, ..." by element.
  std::map<std::string, Words> page;
  for (const Words& entry : markedList("element-attributes")) {
    ASSERT_GE(entry.size(), 2u) << "an element without attributes in element-attributes";
    EXPECT_TRUE(page.emplace(entry.front(), sorted(Words(entry.begin() + 1, entry.end()))).second)
        << entry.front() << " listed twice";
  }
  std::map<std::string, Words> rules;
  for (const paper::ElementRule& rule : paper::elementRules) {
    if (!rule.attributes.empty()) rules.emplace(rule.tag, sorted(split(rule.attributes)));
  }
  EXPECT_EQ(page, rules);
}

}  // namespace
