// The configuration file: its keys and the checks of its token and timeout
// (the origin's checks are in origin.cpp).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "client/client.h"
#include "support/files.h"
#include "support/text.h"

namespace client {
namespace {

constexpr const char* notObjectMessage = "credential configuration must be a UTF-8 JSON object";
constexpr const char* sameOriginMessage = "server_url and base_url must identify the same origin";
constexpr const char* tokenMessage = "configuration needs a URL-safe token of 32 to 256 characters";
constexpr const char* timeoutMessage = "timeout must be a number greater than 0 and at most 120 seconds";
constexpr const char* timeoutSmallMessage = "timeout is too small";

constexpr std::int64_t defaultTimeout = 30'000'000'000;  // nanoseconds
constexpr double maxTimeoutSeconds = 120;

// Whole-text match of ^[A-Za-z0-9_-]{32,256}$.
bool validToken(std::string_view token) {
  // Both bounds are inclusive. The character check matters beyond the file itself, because
  // exchange pastes the token unescaped into the Authorization header line.
  if (token.size() < 32 || token.size() > 256) return false;
  return std::all_of(token.begin(), token.end(), support::isUrlSafe);
}

}  // namespace

Result<Config> LoadConfig(const std::string& path) {
  auto bytes = support::LocalBytes(path, support::FileUse::Credential);
  if (!bytes.ok()) return std::move(bytes).takeError();
  auto object = decodeObject(*bytes);
  if (!object.ok()) return support::fail(notObjectMessage);
  const support::Map& map = *object;

  const auto server = map.find("server_url");
  const auto base = map.find("base_url");
  const support::Value none;
  // server_url wins when both keys are present. With neither, the default value goes to
  // normalizeURL, so a missing origin is refused there with its message.
  const support::Value& originValue =
      server != map.end() ? server->second : (base != map.end() ? base->second : none);
  auto origin = normalizeURL(originValue);
  if (!origin.ok()) return std::move(origin).takeError();
  // The origins are compared after normalising, so two spellings that differ only in a trailing
  // "/" agree. A base_url that is itself invalid is reported as a mismatch, not with its own
  // message.
  if (server != map.end() && base != map.end()) {
    auto other = normalizeURL(base->second);
    if (!other.ok() || *other != *origin) return support::fail(sameOriginMessage);
  }

  const auto token = map.find("token");
  // This points into the map held by object, so object must live until the token is copied into
  // the Config.
  const std::string* tokenText = token != map.end() ? token->second.as<std::string>() : nullptr;
  if (tokenText == nullptr || !validToken(*tokenText)) return support::fail(tokenMessage);

  std::int64_t timeout = defaultTimeout;
  if (const auto it = map.find("timeout"); it != map.end()) {
    const auto* number = it->second.as<support::Number>();
    if (number == nullptr) return support::fail(timeoutMessage);
    char* end = nullptr;
    // strtod sets errno only on an error, so an old ERANGE would otherwise be taken for this
    // number's.
    errno = 0;
    double seconds = std::strtod(number->text.c_str(), &end);
    // The whole literal must be consumed. ERANGE refuses overflow only; a tiny value such as
    // 1e-310 passes here and is left to the checks below.
    bool parsed = end == number->text.c_str() + number->text.size() && std::isfinite(seconds) &&
                  !(errno == ERANGE && std::fabs(seconds) > 1);
    if (!parsed || !(seconds > 0) || seconds > maxTimeoutSeconds) return support::fail(timeoutMessage);
    // The conversion truncates to whole nanoseconds: 1.5 gives 1500000000, while 5e-10 gives 0 and
    // gets the "too small" message.
    timeout = static_cast<std::int64_t>(seconds * 1e9);
    if (timeout == 0) return support::fail(timeoutSmallMessage);
  }
  return Config{std::move(*origin), *tokenText, timeout};
}

}  // namespace client
