// Test pages built as small edits of a fixture paper.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pagetest {

inline std::string fixture(const std::string& name) {
  std::ifstream in(std::string(VESK_SOURCE_DIR) + "/tests/fixtures/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct Edit {
  std::string from;  // must occur exactly once in the page
  std::string to;
};

// The page with each edit applied in turn; sets problem when an edit does not
// apply exactly once.
inline std::string edited(std::string page, const std::vector<Edit>& edits, std::string* problem) {
  for (const Edit& e : edits) {
    const size_t at = page.find(e.from);
    if (at == std::string::npos || page.find(e.from, at + 1) != std::string::npos) {
      *problem = "edit does not apply exactly once: " + e.from;
      return {};
    }
    page.replace(at, e.from.size(), e.to);
  }
  return page;
}

}  // namespace pagetest
