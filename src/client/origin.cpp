// The service's origin as the configuration names it.
#include <string>
#include <string_view>

#include "client/client.h"
#include "support/text.h"
#include "support/url.h"

namespace client {
namespace {

constexpr const char* originMessage = "server_url must be an HTTP or HTTPS origin";
constexpr const char* originPartsMessage =
    "server_url must be an HTTP or HTTPS origin without user information, path, query, or fragment";
constexpr const char* portMessage = "invalid server port";

// The characters of an origin, decoded as UTF-8: none at or below U+0020,
// no U+007F and no backslash. Bytes of multi-byte characters are all >= 0x80.
bool plainOriginText(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '\\') return false;
  }
  return true;
}

// 1 to 65535, leading zeros allowed; digits only (the splitter checked).
bool validPort(std::string_view digits) {
  std::size_t i = 0;
  while (i < digits.size() && digits[i] == '0') ++i;
  int value = 0;
  for (; i < digits.size(); ++i) {
    value = value * 10 + (digits[i] - '0');
    if (value > 65535) return false;
  }
  return value >= 1;
}

}  // namespace

Result<std::string> normalizeURL(const support::Value& value) {
  const auto* text = value.as<std::string>();
  if (text == nullptr || text->empty() || !plainOriginText(*text)) return support::fail(originMessage);

  auto ref = support::url::split(*text);
  if (!ref.ok()) return support::fail(originPartsMessage);
  bool web = support::equalsIgnoreASCIICase(ref->scheme, "http") ||
             support::equalsIgnoreASCIICase(ref->scheme, "https");
  if (!web || ref->host.empty() || ref->hasUserinfo || ref->hasQuery || ref->hasFragment ||
      text->find('#') != std::string::npos || (!ref->path.empty() && ref->path != "/")) {
    return support::fail(originPartsMessage);
  }
  if (ref->hasPort && !validPort(ref->port)) return support::fail(portMessage);

  std::string origin = *text;
  if (origin.back() == '/') origin.pop_back();
  return origin;
}

}  // namespace client
