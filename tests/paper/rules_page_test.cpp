// vesk-local(1)'s RULES list against the rule table of the check: every rule
// id is listed once, as "*id*" followed by a line quoting its message (NAME
// standing for the name of a message family), and nothing else is listed.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "common/testutil.h"
#include "paper/check_rules.h"

namespace {

std::string page() { return testutil::fileBytes(std::string(VESK_SOURCE_DIR) + "/doc/vesk-local.1.scd.in"); }

// Rule id to the line after it, from the list between "; begin rules" and
// "; end rules".
std::map<std::string, std::string> listedRules() {
  const std::string text = page();
  const size_t from = text.find("\n; begin rules\n");
  const size_t to = text.find("\n; end rules\n");
  EXPECT_TRUE(from != std::string::npos && to != std::string::npos && from < to) << "no marked rules list";
  std::map<std::string, std::string> rules;
  if (from == std::string::npos || to == std::string::npos || to < from) return rules;
  std::istringstream lines(text.substr(from, to - from));
  std::string line;
  std::string id;
  while (std::getline(lines, line)) {
    if (line.size() > 2 && line.front() == '*' && line.back() == '*') {
      id = line.substr(1, line.size() - 2);
      EXPECT_EQ(rules.count(id), 0u) << id << " listed twice";
      rules[id];
    } else if (!id.empty() && line.starts_with("\t")) {
      rules[id] = line;
      id.clear();
    }
  }
  return rules;
}

TEST(RulesPage, ListsEveryRuleWithItsMessage) {
  std::map<std::string, std::string> listed = listedRules();
  for (const paper::Rule& rule : paper::checkRules) {
    auto found = listed.find(std::string(rule.id));
    ASSERT_NE(found, listed.end()) << rule.id << " is not in RULES";
    // scdoc shows a doubled backslash as one.
    std::string message(rule.message);
    for (size_t at = message.find('\\'); at != std::string::npos; at = message.find('\\', at + 2)) message.insert(at, 1, '\\');
    const std::string quoted = "\t\"" + message + (rule.named ? "NAME" : "") + "\": ";
    EXPECT_TRUE(found->second.starts_with(quoted)) << rule.id << ": " << found->second;
    listed.erase(found);
  }
  for (const auto& [id, line] : listed) ADD_FAILURE() << id << " is listed but not a rule";
}

TEST(RulesTable, IdsAndMessagesAreDistinct) {
  std::map<std::string_view, int> ids;
  std::map<std::string_view, int> messages;
  for (const paper::Rule& rule : paper::checkRules) {
    EXPECT_EQ(ids[rule.id]++, 0) << rule.id;
    EXPECT_EQ(messages[rule.message]++, 0) << rule.message;
    for (char c : rule.id) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') << rule.id;
    EXPECT_FALSE(rule.hint.empty()) << rule.id;
    EXPECT_EQ(rule.hint.find("{}") != std::string_view::npos, rule.allowed != paper::Allowed::None) << rule.id;
  }
}

}  // namespace
