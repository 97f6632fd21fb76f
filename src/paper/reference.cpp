// Classifies and checks one link or image element of a paper.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "paper/rules.h"
#include "support/digest.h"
#include "support/service.h"
#include "support/text.h"
#include "support/unicode.h"
#include "support/url.h"

namespace paper {
namespace {

namespace unicode = support::unicode;
namespace url = support::url;
using support::fail;

// A control character (C0, DEL, C1) or White_Space.
bool needsEncoding(std::string_view raw) {
  // Decoding goes by code point, not by byte: the second UTF-8 byte of "Å" (C3 85) would otherwise
  // pass for the C1 control 0x85.
  size_t pos = 0;
  while (pos < raw.size()) {
    const char32_t c = unicode::next(raw, pos);
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || unicode::isWhiteSpace(c)) return true;
  }
  return false;
}

bool isCitationStrength(std::string_view s) {
  return support::inTable(citationStrengths, s);
}

}  // namespace

// There are three outcomes: a failure, an empty optional for an accepted external anchor, which
// has nothing to collect, or a filled Reference. Source and place stay unset here.
Result<std::optional<Reference>> reference(const Node* element, std::string_view section) {
  const bool isAnchor = element->isElement("a");
  const std::string_view raw = attr(element, element->isElement("img") ? "src" : "href");
  if (raw.empty()) return fail("link or image missing URL");
  // This looks at the raw value, so a literal space is refused here while "%20" goes on to be
  // decoded and judged as part of the name.
  if (needsEncoding(raw)) return fail("URL must encode whitespace");
  if (raw.find('\\') != std::string_view::npos) return fail("backslash in URL");

  auto parsed = url::split(raw);
  if (!parsed) return fail("invalid URL");
  const url::Reference& parts = parsed.value();
  // Decoding comes after the split, so an encoded "%23" or "%3F" stays a character of the path and
  // cannot start a fragment or query.
  auto path = url::percentDecode(parts.path);
  auto fragment = url::percentDecode(parts.fragment);
  if (!path || !fragment) return fail("invalid URL");

  // Presence counts, not value: an external anchor with an empty data-cite is still refused.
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

  // A bare "#" has an empty fragment and is refused. raw is known to be nonempty, so front() is
  // valid.
  if (raw.front() == '#') {
    if (isAnchor && !ref.Fragment.empty() && !typed && !hashed) {
      ref.Kind = "navigation";
      ref.Label = plain(element);
      return std::optional<Reference>(std::move(ref));
    }
    return fail("invalid local navigation");
  }

  // The name is the decoded path, so "a%2Fb" fails the flat test just as "a/b" does.
  const std::string& name = path.value();
  const bool flat = name.find_first_of("/\\") == std::string::npos;
  const bool paperFile = flat && support::isPaperFilename(name);
  if (!paperFile && !(flat && support::isAttachmentFilename(name))) {
    return fail("expected flat published filename");
  }
  ref.Target = std::string(support::publishedPrefix) + name;

  // A paper link may keep its fragment, unlike an attachment. An empty or absent data-cite fails
  // the strength check.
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

  if (!support::isSHA256Hex(ref.SHA256)) return fail("local reference requires full SHA-256");
  // The label is the costliest part; it is taken only for an accepted element.
  ref.Label = plain(element);
  return std::optional<Reference>(std::move(ref));
}

// Compares only the stated digest with the name and reads no file. Navigation names no file, so it
// passes.
bool digestMatchesName(const Reference& reference) {
  if (reference.Kind != "attachment" && reference.Kind != "paper") return true;
  const auto kind = reference.Kind == "attachment" ? support::PublishedFile::Attachment : support::PublishedFile::Paper;
  std::string_view name = reference.Target;
  if (name.starts_with(support::publishedPrefix)) name.remove_prefix(support::publishedPrefix.size());
  const std::string_view digest = support::nameDigest(name, kind);
  // The size test matters because starts_with is true for an empty digest. A name digest "3fa9c1"
  // needs a SHA256 that begins "3fa9c1".
  return digest.size() == 6 && std::string_view(reference.SHA256).starts_with(digest);
}

}  // namespace paper
