/*
 * Folds and compares byte by byte through the one-character asciiLower, so the locale has no
 * effect.
 */
#include "support/text.h"

namespace support {

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiLower(c);
  return out;
}

bool equalsIgnoreASCIICase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

bool inWordList(std::string_view list, std::string_view word) {
  while (!list.empty()) {
    size_t space = list.find(' ');
    // With no space left, substr clamps npos to the remaining length, so the last word is compared
    // too.
    if (list.substr(0, space) == word) return true;
    if (space == std::string_view::npos) break;
    list.remove_prefix(space + 1);
  }
  return false;
}

}  // namespace support
