// vesk-local's help text spells the reading levels, sections and extraction
// formats by hand; they must be the ones the owning packages accept.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/string_stream.h"
#include "local/local.h"
#include "paper/paper.h"
#include "read/read.h"

namespace {

template <class Names>
std::string joined(const Names& names, const std::string& separator) {
  std::string text;
  for (const auto& name : names) {
    if (!text.empty()) text += separator;
    text += name;
  }
  return text;
}

TEST(local_help, NamesTheOwningPackagesChoices) {
  testutil::StringStream out;
  testutil::StringStream err;
  ASSERT_EQ(local::Run({"--help"}, out, err), 0);
  const std::string& help = out.text;
  EXPECT_NE(help.find("[--level " + joined(vesk::read::levelNames, "|") + " |"), std::string::npos);
  EXPECT_NE(help.find("[--format " + joined(vesk::read::extractFormats, "|") + "]"), std::string::npos);

  const std::string prefix = "\nSECTION: ";
  const std::size_t start = help.find(prefix);
  ASSERT_NE(start, std::string::npos);
  const std::size_t from = start + prefix.size();
  std::string line = help.substr(from, help.find('\n', from) - from);
  std::vector<std::string> shown;
  for (std::size_t at = 0;;) {
    const std::size_t comma = line.find(", ", at);
    shown.push_back(line.substr(at, comma == std::string::npos ? comma : comma - at));
    if (comma == std::string::npos) break;
    at = comma + 2;
  }
  std::vector<std::string> owned(paper::sectionNames.begin(), paper::sectionNames.end());
  std::sort(shown.begin(), shown.end());
  std::sort(owned.begin(), owned.end());
  EXPECT_EQ(shown, owned);
}

}  // namespace
