/*
 * Takes a URI reference apart into its components and converts text to and from escaped form.
 * split checks the characters of the whole text, then cuts off fragment, query, scheme and
 * authority in that order; what remains is the path. splitAuthority separates user information,
 * host and port and picks the grammar for the host. Components are stored still escaped, so
 * decoding belongs after splitting: decoding first could turn an escaped delimiter into a real
 * one. No function keeps state between calls.
 */
#include "support/url.h"

#include "support/text.h"
#include "support/unicode.h"

#include <array>

namespace support::url {
namespace {

bool isUnreserved(char c) { return isAsciiAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) {
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
      return true;
    default:
      return false;
  }
}
bool isNonASCII(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// ASCII bytes that may never appear unescaped in a reference: controls,
// space and the characters outside RFC 3986's repertoire.
constexpr std::array<bool, 128> forbiddenTable = [] {
  // Starts out all false, so a byte is permitted unless set below. The table covers ASCII only;
  // validCharacters must handle non-ASCII bytes before indexing it.
  std::array<bool, 128> table{};
  for (size_t c = 0; c < 0x20; ++c) table[c] = true;
  table[0x7F] = true;
  for (char c : std::string_view(" \"<>\\^`{|}")) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

// Every byte is allowed somewhere in a reference, non-ASCII text is
// well-formed UTF-8 and every "%" starts a two-digit escape.
bool validCharacters(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (isNonASCII(c)) {
      // The sequence is skipped as a whole, so its continuation bytes are not tested as starts. 0
      // also covers a sequence cut short by the end of the text.
      std::size_t n = unicode::sequenceLength(text.substr(i));
      if (n == 0) return false;
      i += n;
      continue;
    }
    if (forbiddenTable[static_cast<unsigned char>(c)]) return false;
    // Only the "%" is consumed here; its digits pass through the loop as ordinary characters. In
    // "a%4", i is 1 and i + 2 equals the size 3, so the escape is rejected as cut short.
    if (c == '%' && (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))) return false;
    ++i;
  }
  return true;
}

bool validScheme(std::string_view s) {
  if (s.empty() || !isAsciiAlpha(s[0])) return false;
  for (char c : s) {
    if (!isAsciiAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

enum class NamePart { Userinfo, Host };

// userinfo and reg-name: unreserved, escapes, sub-delims and non-ASCII text;
// userinfo also allows ":".
bool validNameChars(std::string_view s, NamePart part) {
  // "%" needs no look at its digits because split has already run validCharacters over the whole
  // text. An empty name passes.
  for (char c : s) {
    if (isUnreserved(c) || isSubDelim(c) || c == '%' || isNonASCII(c)) continue;
    if (part == NamePart::Userinfo && c == ':') continue;
    return false;
  }
  return true;
}

bool validIPv4(std::string_view s) {
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    std::string_view octet = s.substr(start, i - start);
    // The length limit comes before the conversion, so value stays at or below 999 and cannot
    // overflow.
    if (octet.empty() || octet.size() > 3 || (octet.size() > 1 && octet[0] == '0')) return false;
    int value = 0;
    for (char c : octet) value = value * 10 + (c - '0');
    if (value > 255) return false;
    ++parts;
    if (i == s.size()) break;
    // A dot after the fourth octet fails here; a trailing dot after an earlier one fails on the
    // next round as an empty octet.
    if (s[i] != '.' || parts == 4) return false;
    ++i;
  }
  return parts == 4;
}

// Expects the literal without its brackets. Each round reads one group and the separator after it,
// and the count is judged at the end.
bool validIPv6(std::string_view s) {
  int groups = 0;          // 16-bit groups written, an IPv4 tail counting two
  bool elided = false;     // "::" seen
  std::size_t i = 0;
  if (s.substr(0, 2) == "::") {
    elided = true;
    i = 2;
    if (i == s.size()) return true;
  } else if (!s.empty() && s[0] == ':') {
    return false;
  }
  while (i < s.size()) {
    std::size_t start = i;
    while (i < s.size() && isHexDigit(s[i])) ++i;
    if (i < s.size() && s[i] == '.') {
      // An IPv4 address ends the literal.
      if (!validIPv4(s.substr(start))) return false;
      groups += 2;
      i = s.size();
      break;
    }
    std::size_t length = i - start;
    if (length == 0 || length > 4) return false;
    ++groups;
    if (i == s.size()) break;
    if (s[i] != ':') return false;
    ++i;
    if (i < s.size() && s[i] == ':') {
      // With two "::" there would be no telling how many zero groups each stands for.
      if (elided) return false;
      elided = true;
      ++i;
      if (i == s.size()) break;
    } else if (i == s.size()) {
      return false;  // a single trailing ":"
    }
  }
  // "::" stands for at least one group, so at most 7 may be written beside it. Without it exactly
  // 8 are needed, which also rejects an empty literal.
  return elided ? groups <= 7 : groups == 8;
}

// The shortest accepted form has four characters, such as "v1.a".
bool validIPvFuture(std::string_view s) {
  // "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
  if (s.size() < 4 || (s[0] != 'v' && s[0] != 'V')) return false;
  std::size_t i = 1;
  while (i < s.size() && isHexDigit(s[i])) ++i;
  if (i == 1 || i >= s.size() || s[i] != '.') return false;
  ++i;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i) {
    if (!isUnreserved(s[i]) && !isSubDelim(s[i]) && s[i] != ':') return false;
  }
  return true;
}

Status splitAuthority(std::string_view authority, Reference& ref) {
  // The last "@" ends the user information. An earlier one then falls inside userinfo, where
  // validNameChars refuses it, so "a@b@c" fails.
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    ref.hasUserinfo = true;
    ref.userinfo = std::string(authority.substr(0, at));
    if (!validNameChars(ref.userinfo, NamePart::Userinfo)) return fail("invalid user information");
    authority.remove_prefix(at + 1);
  }
  std::string_view rest;
  // Brackets are handled first because the colons inside an IPv6 literal must not be taken for the
  // port separator.
  if (!authority.empty() && authority[0] == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return fail("invalid IP literal");
    std::string_view literal = authority.substr(1, close - 1);
    if (!validIPv6(literal) && !validIPvFuture(literal)) return fail("invalid IP literal");
    ref.host = std::string(authority.substr(0, close + 1));
    rest = authority.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return fail("invalid host");
  } else {
    // Without a colon, substr(0, npos) takes the whole authority. With several, the host keeps the
    // earlier ones and is refused. An empty host passes.
    std::size_t colon = authority.rfind(':');
    std::string_view host = authority.substr(0, colon);
    if (!validNameChars(host, NamePart::Host)) return fail("invalid host");
    ref.host = std::string(host);
    if (colon != std::string_view::npos) rest = authority.substr(colon);
  }
  if (!rest.empty()) {
    // On both paths rest begins with ":" here. For "h:" hasPort is set and port stays empty.
    ref.hasPort = true;
    rest.remove_prefix(1);
    for (char c : rest) {
      if (!isDigit(c)) return fail("invalid port");
    }
    ref.port = std::string(rest);
  }
  return {};
}

}  // namespace

Result<Reference> split(std::string_view text) {
  if (!validCharacters(text)) return fail("invalid URL");
  Reference ref;

  // The fragment goes first because it may itself contain "?", "/" and ":", which the later
  // searches would take for delimiters.
  std::size_t hash = text.find('#');
  if (hash != std::string_view::npos) {
    ref.hasFragment = true;
    ref.fragment = std::string(text.substr(hash + 1));
    if (ref.fragment.find('#') != std::string::npos) return fail("invalid URL");
    text = text.substr(0, hash);
  }
  // Cutting the query before the searches for ":" and "/" keeps "a?b:c" from being read as having
  // a scheme.
  std::size_t question = text.find('?');
  if (question != std::string_view::npos) {
    ref.hasQuery = true;
    ref.query = std::string(text.substr(question + 1));
    text = text.substr(0, question);
  }

  // A colon before the first "/" ends a scheme; a relative path may not
  // carry one in its first segment.
  std::size_t colon = text.find(':');
  // Without a slash, find gives npos, which is larger than any position, so "mailto:x" has the
  // scheme "mailto". In "./a:b" the slash comes first and the colon stays in the path.
  if (colon != std::string_view::npos && colon < text.find('/')) {
    std::string_view scheme = text.substr(0, colon);
    if (!validScheme(scheme)) return fail("invalid URL");
    ref.scheme = std::string(scheme);
    text.remove_prefix(colon + 1);
  }

  if (text.substr(0, 2) == "//") {
    ref.hasAuthority = true;
    text.remove_prefix(2);
    std::size_t slash = text.find('/');
    std::string_view authority = text.substr(0, slash);
    // The specific message from splitAuthority is dropped; callers of split see the same text for
    // each failure.
    if (auto status = splitAuthority(authority, ref); !status) return fail("invalid URL");
    // The slash stays with the path, so after an authority the path is either empty or starts with
    // "/".
    text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
  }
  ref.path = std::string(text);
  return ref;
}

// Decodes in a single pass: "%2541" gives "%41", which is not decoded again. "+" stays as it is,
// and the resulting bytes are not checked to be UTF-8.
Result<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) {
      return fail("invalid percent escape");
    }
    out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
    i += 2;
  }
  return out;
}

namespace {

// c is unsigned so that both halves index hex within 0 to 15; 0xC3 gives "%C3".
void appendEscape(std::string& out, unsigned char c) {
  static constexpr char hex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(hex[c >> 4]);
  out.push_back(hex[c & 0xF]);
}

}  // namespace

// "%" and "/" are escaped too, so text must come in unescaped: "a/b%20" becomes "a%2Fb%2520".
// Non-ASCII characters are escaped byte by byte.
std::string escapePathSegment(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@') {
      out.push_back(c);
    } else {
      appendEscape(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

// A literal "+" becomes "%2B", which keeps it apart from a space. A key with no values writes
// nothing.
std::string formEncode(const std::map<std::string, std::vector<std::string>>& query) {
  std::string out;
  auto escape = [&out](std::string_view text) {
    for (char c : text) {
      if (isUnreserved(c)) {
        out.push_back(c);
      } else if (c == ' ') {
        out.push_back('+');
      } else {
        appendEscape(out, static_cast<unsigned char>(c));
      }
    }
  };
  for (const auto& [key, values] : query) {
    for (const auto& value : values) {
      // A written pair contains at least "=", so out is empty only before the first pair, even if
      // that pair's key and value are empty.
      if (!out.empty()) out.push_back('&');
      escape(key);
      out.push_back('=');
      escape(value);
    }
  }
  return out;
}


}  // namespace support::url
