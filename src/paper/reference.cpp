// Classifies and checks one link or image element of a paper.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "paper/rules.h"
#include "support/service.h"
#include "support/text.h"
#include "support/unicode.h"
#include "support/url.h"

namespace paper {
namespace {

namespace unicode = support::unicode;
namespace url = support::url;
using support::fail;
using support::isDigit;
using support::isLowerHex;

// Consumes at least `min` characters satisfying `ok` (all of them when max is
// zero, else at most max) from text at pos; false when fewer are there.
template <class Predicate>
bool run(std::string_view text, size_t& pos, size_t min, size_t max, Predicate ok) {
  size_t count = 0;
  while (pos < text.size() && (max == 0 || count < max) && ok(text[pos])) {
    ++pos;
    ++count;
  }
  return count >= min;
}

bool expect(std::string_view text, size_t& pos, std::string_view expected) {
  if (text.substr(pos, expected.size()) != expected) return false;
  pos += expected.size();
  return true;
}

// [0-9]{6}-[0-9]{3,}-
bool publicationPrefix(std::string_view text, size_t& pos) {
  return run(text, pos, 6, 6, isDigit) && expect(text, pos, "-") &&
         run(text, pos, 3, 0, isDigit) && expect(text, pos, "-");
}

// An extension character: anything but "/", backslash, U+0000 to U+001F and
// U+007F. Non-ASCII bytes are all allowed, so the test can work on bytes.
bool isExtensionByte(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  return b > 0x1F && b != 0x7F && b != '/' && b != '\\';
}

// ^[0-9]{6}-[0-9]{3,}-[0-9]{2,}-[a-f0-9]{6}(\.[^/\\\x00-\x1f\x7f]+)?$
bool isAttachmentFile(std::string_view text) {
  size_t pos = 0;
  if (!publicationPrefix(text, pos) || !run(text, pos, 2, 0, isDigit) ||
      !expect(text, pos, "-") || !run(text, pos, 6, 6, isLowerHex)) {
    return false;
  }
  if (pos == text.size()) return true;
  return expect(text, pos, ".") && run(text, pos, 1, 0, isExtensionByte) &&
         pos == text.size();
}

// ^[a-f0-9]{64}$
bool isSHA256(std::string_view text) {
  size_t pos = 0;
  return run(text, pos, 64, 64, isLowerHex) && pos == text.size();
}

// A control character (C0, DEL, C1) or White_Space.
bool needsEncoding(std::string_view raw) {
  size_t pos = 0;
  while (pos < raw.size()) {
    const char32_t c = unicode::next(raw, pos);
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || unicode::isWhiteSpace(c)) return true;
  }
  return false;
}

bool isCitationStrength(std::string_view s) {
  for (std::string_view strength : citationStrengths) {
    if (s == strength) return true;
  }
  return false;
}

}  // namespace

Result<std::optional<Reference>> reference(const Node* element, std::string_view section) {
  const bool isAnchor = element->isElement("a");
  const std::string_view raw = attr(element, element->isElement("img") ? "src" : "href");
  if (raw.empty()) return fail("link or image missing URL");
  if (needsEncoding(raw)) return fail("URL must encode whitespace");
  if (raw.find('\\') != std::string_view::npos) return fail("backslash in URL");

  auto parsed = url::split(raw);
  if (!parsed) return fail("invalid URL");
  const url::Reference& parts = parsed.value();
  auto path = url::percentDecode(parts.path);
  auto fragment = url::percentDecode(parts.fragment);
  if (!path || !fragment) return fail("invalid URL");

  const bool typed = has(element, "data-cite");
  const bool hashed = has(element, "data-sha256");

  if (support::equalsIgnoreASCIICase(parts.scheme, "http") ||
      support::equalsIgnoreASCIICase(parts.scheme, "https")) {
    if (isAnchor && !parts.host.empty() && !parts.hasUserinfo && !typed && !hashed) {
      return std::optional<Reference>();
    }
    return fail("external references must be plain HTTP(S) anchors");
  }
  if (!parts.scheme.empty() || parts.hasAuthority || parts.hasQuery) {
    return fail("unsupported reference URL");
  }

  Reference ref;
  ref.Fragment = std::move(fragment.value());
  ref.Section = std::string(section);
  ref.SHA256 = std::string(attr(element, "data-sha256"));
  ref.Strength = std::string(attr(element, "data-cite"));

  if (raw.front() == '#') {
    if (isAnchor && !ref.Fragment.empty() && !typed && !hashed) {
      ref.Kind = "navigation";
      ref.Label = plain(element);
      return std::optional<Reference>(std::move(ref));
    }
    return fail("invalid local navigation");
  }

  const std::string& name = path.value();
  const bool flat = name.find_first_of("/\\") == std::string::npos;
  const bool paperFile = flat && support::isPaperFilename(name);
  if (!paperFile && !(flat && isAttachmentFile(name))) {
    return fail("expected flat published filename");
  }
  ref.Target = std::string(support::publishedPrefix) + name;

  if (paperFile) {
    if (!isAnchor || !isCitationStrength(ref.Strength)) {
      return fail("paper link requires typed citation");
    }
    ref.Kind = "paper";
  } else {
    if (typed || !ref.Fragment.empty()) {
      return fail("attachment cannot have citation type or fragment");
    }
    ref.Kind = "attachment";
  }

  if (!isSHA256(ref.SHA256)) return fail("local reference requires full SHA-256");
  // The label is the costliest part; it is taken only for an accepted element.
  ref.Label = plain(element);
  return std::optional<Reference>(std::move(ref));
}

bool digestMatchesName(const Reference& reference) {
  if (reference.Kind != "attachment" && reference.Kind != "paper") return true;
  const auto kind = reference.Kind == "attachment" ? support::PublishedFile::Attachment : support::PublishedFile::Paper;
  std::string_view name = reference.Target;
  if (name.starts_with(support::publishedPrefix)) name.remove_prefix(support::publishedPrefix.size());
  const std::string_view digest = support::nameDigest(name, kind);
  return digest.size() == 6 && std::string_view(reference.SHA256).starts_with(digest);
}

}  // namespace paper
