// Validators of the identifiers a user types: published paper filenames and
// publication session IDs.
#include <string_view>

#include "client/client.h"

namespace client {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLowerHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }

// Whole-text match of: six digits, "-", three or more digits, "-", six
// lower-case hex digits, ".html".
bool isPaperFilename(std::string_view s) {
  constexpr std::string_view suffix = ".html";
  if (s.size() < 6 + 1 + 3 + 1 + 6 + suffix.size()) return false;
  if (s.substr(s.size() - suffix.size()) != suffix) return false;
  s.remove_suffix(suffix.size());
  for (int i = 0; i < 6; ++i)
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

bool isSessionChar(char c) {
  return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         c == '_' || c == '-';
}

}  // namespace

Result<std::string> PaperName(std::string_view text) {
  constexpr std::string_view prefix = "/vesk/";
  if (text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
  if (!isPaperFilename(text))
    return support::fail("specify a published paper filename or /vesk/filename");
  return std::string(text);
}

Result<std::string> PublicationID(std::string_view text) {
  bool ok = !text.empty() && text.size() <= 128;
  for (char c : text) ok = ok && isSessionChar(c);
  if (!ok) return support::fail("invalid publication session ID");
  return std::string(text);
}

}  // namespace client
