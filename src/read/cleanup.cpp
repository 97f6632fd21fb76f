// The clean-up of rendered Markdown: at most one blank line in a row and no
// trailing spaces outside code blocks, code blocks byte for byte.
#include <cstring>
#include <string>

#include "read/markdown.h"

namespace vesk::read {

namespace {
void trimInPlace(std::string& s) {
  std::string_view trimmed = trim(s);
  size_t front = static_cast<size_t>(trimmed.data() - s.data());
  s.resize(front + trimmed.size());
  if (front > 0) s.erase(0, front);
}
}  // namespace

// One pass over the lines, each moved at most once towards the front.
void cleanUp(std::string& markdown) {
  std::string& s = markdown;
  trimInPlace(s);
  size_t write = 0;
  size_t read = 0;
  bool anyKept = false;
  bool lastBlank = false;
  std::string fence;  // the open fence, empty outside code
  std::string_view all = s;
  while (read <= s.size()) {
    size_t end = all.find('\n', read);
    if (end == std::string_view::npos) end = s.size();
    std::string_view line = all.substr(read, end - read);
    std::string_view trimmed = trim(line);
    bool keep = true;
    if (trimmed.size() >= 3 && trimmed.find_first_not_of('`') == std::string_view::npos) {
      if (fence.empty()) {
        fence = trimmed;
      } else if (trimmed == fence) {
        fence.clear();
      }
      lastBlank = false;
    } else if (!fence.empty()) {
      // inside code: kept as it is
    } else if (trimmed.empty()) {
      keep = !lastBlank;
      line = {};
      lastBlank = true;
    } else {
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
      lastBlank = false;
    }
    if (keep) {
      if (anyKept) s[write++] = '\n';
      anyKept = true;
      if (!line.empty() && write != read) std::memmove(&s[write], line.data(), line.size());
      write += line.size();
    }
    read = end + 1;
  }
  s.resize(write);
  trimInPlace(s);
}

}  // namespace vesk::read
