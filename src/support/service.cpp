#include "support/service.h"

#include "support/text.h"

namespace support {

bool isPaperFilename(std::string_view s) {
  constexpr std::string_view suffix = ".html";
  if (s.size() < 6 + 1 + 3 + 1 + 6 + suffix.size()) return false;
  if (s.substr(s.size() - suffix.size()) != suffix) return false;
  s.remove_suffix(suffix.size());
  for (std::size_t i = 0; i < 6; ++i)
    if (!isDigit(s[i])) return false;
  if (s[6] != '-') return false;
  std::size_t i = 7;
  while (i < s.size() && isDigit(s[i])) ++i;
  if (i - 7 < 3) return false;
  if (s.size() - i != 7 || s[i] != '-') return false;
  for (std::size_t j = i + 1; j < s.size(); ++j)
    if (!isLowerHex(s[j])) return false;
  return true;
}

std::string_view nameDigest(std::string_view name, PublishedFile kind) {
  for (int i = 0; i < (kind == PublishedFile::Attachment ? 3 : 2); ++i) {
    std::size_t dash = name.find('-');
    if (dash == std::string_view::npos) return {};
    name.remove_prefix(dash + 1);
  }
  return name.substr(0, 6);
}

}  // namespace support
