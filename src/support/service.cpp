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

namespace {

// Moves pos past a run of at least min bytes that satisfy ok (at most max
// when max is not zero); false when the run is shorter.
template <class Predicate>
bool run(std::string_view text, std::size_t& pos, std::size_t min, std::size_t max, Predicate ok) {
  std::size_t count = 0;
  while (pos < text.size() && (max == 0 || count < max) && ok(text[pos])) {
    ++pos;
    ++count;
  }
  return count >= min;
}

bool expect(std::string_view text, std::size_t& pos, char expected) {
  if (pos >= text.size() || text[pos] != expected) return false;
  ++pos;
  return true;
}

// Non-ASCII bytes are all allowed, so the test can work on bytes.
bool isExtensionByte(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  return b > 0x1F && b != 0x7F && b != '/' && b != '\\';
}

}  // namespace

bool isAttachmentFilename(std::string_view text) {
  std::size_t pos = 0;
  if (!run(text, pos, 6, 6, isDigit) || !expect(text, pos, '-') || !run(text, pos, 3, 0, isDigit) ||
      !expect(text, pos, '-') || !run(text, pos, 2, 0, isDigit) || !expect(text, pos, '-') ||
      !run(text, pos, 6, 6, isLowerHex)) {
    return false;
  }
  if (pos == text.size()) return true;
  return expect(text, pos, '.') && run(text, pos, 1, 0, isExtensionByte) && pos == text.size();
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
