// The paper service client: configuration, guarded local files, requests,
// verified downloads, uploads and identifier checks.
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

struct Config {
  std::string server;         // normalised origin without a trailing "/"
  std::string token;
  std::int64_t timeout = 0;   // nanoseconds
};

// config.cpp
Result<std::string> LocalBytes(const std::string& path, bool credential);
Result<Config> LoadConfig(const std::string& path);
Result<std::string> normalizeURL(const support::Value& value);
Result<support::Map> decodeObject(std::string_view bytes);

// identifiers.cpp
Result<std::string> PaperName(std::string_view text);
Result<std::string> PublicationID(std::string_view text);

// client.cpp
class Client {
 public:
  Client(std::string server, std::string token, std::int64_t timeout);
  ~Client();
  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;

  const std::string& server() const { return server_; }
  const std::string& token() const { return token_; }
  std::int64_t timeout() const { return timeout_; }

  // One exchange with every wire rule applied; the body of a 2xx answer.
  Result<std::string> request(const std::string& path, const Query& query,
                              const std::string& method,
                              const std::string& contentType,
                              std::string_view body, bool raw);

  // payload == nullptr: GET without a body; otherwise POST of its JSON.
  Result<support::Map> JSON(const std::string& path, const Query& query,
                            const support::Value* payload);
  // The verified bytes of a published paper.
  Result<std::string> Raw(std::string_view name);
  // One multipart upload of local files in the form field "paper" or "files".
  Result<support::Map> Files(const std::string& path, const Query& query,
                             const std::string& field,
                             const std::vector<std::string>& paths);

 private:
  struct Http;
  // request with a body sent from consecutive pieces of memory.
  Result<std::string> exchange(const std::string& path, const Query& query,
                               const std::string& method, const std::string& contentType,
                               const std::vector<std::string_view>& body, bool raw);
  std::string server_;
  std::string token_;
  std::int64_t timeout_;
  std::unique_ptr<Http> http_;  // created by the first request
};

Client New(std::string server, std::string token, std::int64_t timeout);

}  // namespace client
