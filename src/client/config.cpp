#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "client/client.h"
#include "support/json.h"
#include "support/memory.h"
#include "support/text.h"
#include "support/unicode.h"
#include "support/url.h"

namespace client {
namespace {

constexpr const char* openMessage = "cannot open input file; verify path, permissions, and symlinks";
constexpr const char* notRegularMessage = "input must be a regular file, not a symlink";
constexpr const char* privateMessage =
    "credential file must belong to this user and have private permissions (chmod 600)";
constexpr const char* tooLargeMessage = "input exceeds the 32 MiB limit";
constexpr const char* readMessage = "cannot read input file";

constexpr const char* notObjectMessage = "credential configuration must be a UTF-8 JSON object";
constexpr const char* originMessage = "server_url must be an HTTP or HTTPS origin";
constexpr const char* originPartsMessage =
    "server_url must be an HTTP or HTTPS origin without user information, path, query, or fragment";
constexpr const char* portMessage = "invalid server port";
constexpr const char* sameOriginMessage = "server_url and base_url must identify the same origin";
constexpr const char* tokenMessage = "configuration needs a URL-safe token of 32 to 256 characters";
constexpr const char* timeoutMessage = "timeout must be a number greater than 0 and at most 120 seconds";
constexpr const char* timeoutSmallMessage = "timeout is too small";

constexpr std::int64_t defaultTimeout = 30'000'000'000;  // nanoseconds
constexpr double maxTimeoutSeconds = 120;

// Closes a descriptor on every way out of the function that opened it.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Whole-text match of ^[A-Za-z0-9_-]{32,256}$.
bool validToken(std::string_view token) {
  if (token.size() < 32 || token.size() > 256) return false;
  for (char c : token) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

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

// Everything left to read from fd, expected to be about `expected` bytes.
// One byte beyond the limit tells an input that is too large (or a file that
// grew since fstat). A descriptor without data yet is waited for.
Result<std::string> readToEnd(int fd, std::size_t expected) {
  const std::size_t most = static_cast<std::size_t>(sizeLimit) + 1;
  std::string bytes;
  // Storage for the whole file at once, backed by huge pages where the
  // kernel offers them before anything touches it.
  const auto grow = [&bytes](std::size_t size) {
    bytes.reserve(size);
    support::memory::preferHugePages(bytes);
    bytes.resize(size);
  };
  grow(std::min(most, expected + 1));
  std::size_t length = 0;
  while (length < most) {
    if (length == bytes.size()) grow(std::min(most, bytes.size() * 2));
    ssize_t n = ::read(fd, bytes.data() + length, bytes.size() - length);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return support::fail(readMessage);
        continue;
      }
      return support::fail(readMessage);
    }
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  if (length >= most) return support::fail(tooLargeMessage);
  bytes.resize(length);
  return bytes;
}

}  // namespace

Result<std::string> LocalBytes(const std::string& path, FileUse use) {
  if (path.find('\0') != std::string::npos) return support::fail(openMessage);
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return support::fail(openMessage);

  struct stat status;
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return support::fail(notRegularMessage);
  if (use == FileUse::Credential && (status.st_uid != ::getuid() || (status.st_mode & 077) != 0)) {
    return support::fail(privateMessage);
  }
  if (status.st_size > sizeLimit) return support::fail(tooLargeMessage);
  return readToEnd(fd.get(), static_cast<std::size_t>(status.st_size));
}

Result<std::string> StandardInputBytes() { return readToEnd(0, 0); }

Result<support::Map> decodeObject(std::string_view bytes) {
  if (!support::unicode::validUTF8(bytes)) return support::fail("JSON text is not valid UTF-8");
  return support::json::readObject(bytes, support::json::Numbers::Literal);
}

Result<support::Decoded> decodeAnswer(std::string bytes) {
  if (!support::unicode::validUTF8(bytes)) return support::fail("JSON text is not valid UTF-8");
  return support::json::decode(std::move(bytes));
}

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

Result<Config> LoadConfig(const std::string& path) {
  auto bytes = LocalBytes(path, FileUse::Credential);
  if (!bytes.ok()) return std::move(bytes).takeError();
  auto object = decodeObject(*bytes);
  if (!object.ok()) return support::fail(notObjectMessage);
  const support::Map& map = *object;

  const auto server = map.find("server_url");
  const auto base = map.find("base_url");
  const support::Value none;
  const support::Value& originValue =
      server != map.end() ? server->second : (base != map.end() ? base->second : none);
  auto origin = normalizeURL(originValue);
  if (!origin.ok()) return std::move(origin).takeError();
  if (server != map.end() && base != map.end()) {
    auto other = normalizeURL(base->second);
    if (!other.ok() || *other != *origin) return support::fail(sameOriginMessage);
  }

  const auto token = map.find("token");
  const std::string* tokenText = token != map.end() ? token->second.as<std::string>() : nullptr;
  if (tokenText == nullptr || !validToken(*tokenText)) return support::fail(tokenMessage);

  std::int64_t timeout = defaultTimeout;
  if (const auto it = map.find("timeout"); it != map.end()) {
    const auto* number = it->second.as<support::Number>();
    if (number == nullptr) return support::fail(timeoutMessage);
    char* end = nullptr;
    errno = 0;
    double seconds = std::strtod(number->text.c_str(), &end);
    bool parsed = end == number->text.c_str() + number->text.size() && std::isfinite(seconds) &&
                  !(errno == ERANGE && std::fabs(seconds) > 1);
    if (!parsed || !(seconds > 0) || seconds > maxTimeoutSeconds) return support::fail(timeoutMessage);
    timeout = static_cast<std::int64_t>(seconds * 1e9);
    if (timeout == 0) return support::fail(timeoutSmallMessage);
  }
  return Config{std::move(*origin), *tokenText, timeout};
}

}  // namespace client
