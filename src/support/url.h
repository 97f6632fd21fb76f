// A small RFC 3986 URI-reference splitter with percent-decoding.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace support::url {

struct Reference {
  std::string scheme;      // as written; compare with support::equalsIgnoreASCIICase (text.h)
  bool hasAuthority = false;  // the reference has "//" authority
  bool hasUserinfo = false;
  std::string userinfo;    // raw
  std::string host;        // raw; IPv6 literals keep their brackets
  bool hasPort = false;    // a ":" follows the host (the port may be empty)
  std::string port;        // digits only
  std::string path;        // raw (still percent-encoded)
  bool hasQuery = false;   // a "?" is present, even with nothing after it
  std::string query;       // raw
  bool hasFragment = false;
  std::string fragment;    // raw
};

// Splits a URI reference. Fails on: a broken percent escape anywhere, a
// malformed host (bad IP literal, characters not allowed in a reg-name), a
// port with anything but digits, a colon in the first segment of a relative
// path, and ASCII characters that RFC 3986 does not allow unescaped
// (controls, space, "<>\"{}|\\^`" and a second "#"). Printable non-ASCII
// characters are accepted in every component but the scheme and the port.
Result<Reference> split(std::string_view text);

// Decodes %XX escapes; fails on a broken escape.
Result<std::string> percentDecode(std::string_view text);

// Escapes text as one path segment: everything but unreserved characters,
// sub-delims, ":" and "@" is percent-encoded.
std::string escapePathSegment(std::string_view text);

// HTML form encoding (application/x-www-form-urlencoded): keys in ascending
// byte order, the values of a key in their order, pairs joined by "&", space
// as "+", every byte but letters, digits and "-_.~" percent-encoded.
std::string formEncode(const std::map<std::string, std::vector<std::string>>& query);

}  // namespace support::url
