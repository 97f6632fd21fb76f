// The paper service client: configuration, requests, verified downloads,
// uploads and identifier checks. Local files (the configuration, uploads) are
// read through support/files.h.
//
// Every operation returns its value or one user-visible message; nothing is
// thrown. Hidden inputs: the default configuration path is derived from HOME
// by the caller (command/run.cpp); the first request reads SSL_CERT_FILE and
// SSL_CERT_DIR (client/exchange.cpp), and libcurl reads the proxy variables
// (http_proxy, https_proxy, all_proxy, no_proxy and their upper-case forms but
// HTTP_PROXY) when each transfer starts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"
#include "support/service.h"
#include "support/value.h"

namespace client {

using support::Result;
using support::Status;

// 32 MiB, inclusive: every local file, request body, response body and paper.
inline constexpr std::int64_t sizeLimit = support::sizeLimit;

// Query parameters: key to values, encoded as form data with keys sorted.
using Query = std::map<std::string, std::vector<std::string>>;

// The checked contents of the configuration file.
struct Config {
  std::string server;         // normalised origin without a trailing "/"
  std::string token;
  std::int64_t timeout = 0;   // nanoseconds
};

// config.cpp

// Reads the configuration file at `path` (with the credential check of
// support::LocalBytes) and checks its keys: server_url (or base_url; both must then
// name the same origin), token and timeout. Returns the origin, the token and
// the timeout (30 seconds when absent).
// Fails with the messages of support::LocalBytes, then "credential configuration must
// be a UTF-8 JSON object", the messages of normalizeURL, "server_url and
// base_url must identify the same origin", "configuration needs a URL-safe
// token of 32 to 256 characters", "timeout must be a number greater than 0
// and at most 120 seconds" or "timeout is too small".
Result<Config> LoadConfig(const std::string& path);

// origin.cpp

// Checks that a configuration value is a text holding an HTTP or HTTPS
// origin (a host, an optional port of 1 to 65535, at most a "/" as path) and
// returns it without a trailing "/". Fails with "server_url must be an HTTP or HTTPS origin",
// "server_url must be an HTTP or HTTPS origin without user information,
// path, query, or fragment" or "invalid server port".
Result<std::string> normalizeURL(const support::Value& value);

// decode.cpp

// Decodes bytes that must be valid UTF-8 holding exactly one JSON object and
// nothing after it but white space; numbers keep their literal text. Fails
// with "JSON text is not valid UTF-8" or the reader's message; callers put
// their own message in its place.
Result<support::Map> decodeObject(std::string_view bytes);

// The same for a service answer, kept compactly in the bytes it takes over.
Result<support::Decoded> decodeAnswer(std::string bytes);

// identifiers.cpp

// Takes a published paper filename, optionally preceded once by "/vesk/",
// and returns the bare filename. Fails with "specify a published paper
// filename or /vesk/filename".
Result<std::string> PaperName(std::string_view text);

// Returns the text unchanged when it is 1 to 128 characters of A-Z, a-z,
// 0-9, "_" and "-". Fails with "invalid publication session ID".
Result<std::string> PublicationID(std::string_view text);

// client.cpp, exchange.cpp, files.cpp

// What a request expects back: a JSON object, or bytes of any media type.
enum class Answer { JSON, Bytes };

// The configured service client of one run. libcurl is set up by the first
// request and released with the Client; its connection is kept between the
// requests of a run.
class Client {
 public:
  Client(std::string server, std::string token, std::int64_t timeout);
  ~Client();
  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;

  // One HTTP exchange: `method` ("GET" or "POST") on the service path with
  // the form-encoded query, the bearer token and the body (Content-Type only
  // when `contentType` is not empty); `answer` says whether a JSON answer or
  // bytes of any media type are expected. Returns the body of a 2xx answer.
  // Fails, in the order of the checks, with "invalid service path", "encoded
  // request exceeds the 32 MiB limit", "cannot construct request", "request
  // failed; verify network, certificate trust, server address, and that no
  // redirect occurred; do not blindly retry publication", "service returned
  // HTTP %d", "service returned non-JSON content", "service response exceeds
  // the 32 MiB limit" or "incomplete service response; verify publication
  // status before retrying".
  Result<std::string> request(const std::string& path, const Query& query,
                              const std::string& method,
                              const std::string& contentType,
                              std::string_view body, Answer answer);

  // payload == nullptr: GET without a body; otherwise POST of its JSON.
  // Returns the answer's object, kept compactly. Fails with the messages of
  // request or "service response must be a UTF-8 JSON object".
  Result<support::Decoded> JSON(const std::string& path, const Query& query,
                                const support::Value* payload);

  // Downloads the published paper `name` (as PaperName takes it) from
  // "/raw/" and returns its bytes once their SHA-256 digest begins with the
  // six hexadecimal digits of the filename. Fails with the messages of
  // PaperName and request, or "downloaded paper does not match filename hash".
  Result<std::string> Raw(std::string_view name);

  // One multipart upload of local files in the form field "paper" (exactly
  // one file) or "files" (1 to 256), each sent under the SHA-256 of its bytes.
  // Returns the answer's object. Fails with "invalid upload file count", the
  // messages of support::LocalBytes, "invalid attachment basename", "encoded upload
  // exceeds the 32 MiB request limit", "cannot encode upload", the messages
  // of request or "service response must be a UTF-8 JSON object".
  Result<support::Decoded> Files(const std::string& path, const Query& query,
                                 const std::string& field,
                                 const std::vector<std::string>& paths);

 private:
  struct Http;
  // request with a body sent from consecutive pieces of memory.
  Result<std::string> exchange(const std::string& path, const Query& query,
                               const std::string& method, const std::string& contentType,
                               const std::vector<std::string_view>& body, Answer answer);
  std::string server_;
  std::string token_;
  std::int64_t timeout_;
  std::unique_ptr<Http> http_;  // created by the first request
};

// A Client for the origin, token and timeout (nanoseconds) of a Config.
Client New(std::string server, std::string token, std::int64_t timeout);

}  // namespace client
