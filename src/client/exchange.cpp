// The HTTP exchange with the paper service on libcurl: one easy handle per
// Client, opened by the first request, configured afresh for each exchange,
// performed, and its outcome mapped to the client's messages.
#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "client/client.h"
#include "client/response.h"
#include "support/url.h"

namespace client {
namespace {

constexpr std::string_view requestFailed =
    "request failed; verify network, certificate trust, server address, and "
    "that no redirect occurred; do not blindly retry publication";
constexpr std::string_view incompleteResponse =
    "incomplete service response; verify publication status before retrying";
constexpr std::string_view responseTooLarge = "service response exceeds the 32 MiB limit";
constexpr std::string_view cannotConstruct = "cannot construct request";

bool validPath(std::string_view path) {
  if (path.substr(0, 5) != "/api/" && path.substr(0, 5) != "/raw/") return false;
  for (char c : path)
    if (c == '?' || c == '#' || c == '\\') return false;
  return path.find("..") == std::string_view::npos;
}

// The callbacks run inside the library's C code: nothing may be thrown
// through it, so a failed allocation stops the transfer instead.
extern "C" std::size_t onHeader(char* p, std::size_t size, std::size_t n, void* user) {
  auto* response = static_cast<Response*>(user);
  std::size_t length = size * n;
  try {
    return response->header(std::string_view(p, length)) ? length : 0;
  } catch (...) {
    return 0;
  }
}

extern "C" std::size_t onData(char* p, std::size_t size, std::size_t n, void* user) {
  auto* response = static_cast<Response*>(user);
  std::size_t length = size * n;
  try {
    return response->data(p, length) ? length : 0;
  } catch (...) {
    return 0;
  }
}

// The request body: consecutive pieces of memory read in order.
struct Upload {
  const std::vector<std::string_view>* pieces = nullptr;
  std::size_t index = 0;   // current piece
  std::size_t offset = 0;  // within it
};

extern "C" std::size_t onRead(char* out, std::size_t size, std::size_t n, void* user) {
  auto* upload = static_cast<Upload*>(user);
  std::size_t room = size * n, written = 0;
  const auto& pieces = *upload->pieces;
  while (written < room && upload->index < pieces.size()) {
    std::string_view piece = pieces[upload->index];
    std::size_t count = std::min(room - written, piece.size() - upload->offset);
    std::memcpy(out + written, piece.data() + upload->offset, count);
    written += count;
    upload->offset += count;
    if (upload->offset == piece.size()) {
      ++upload->index;
      upload->offset = 0;
    }
  }
  return written;
}

// Releases a header list on every way out.
struct HeaderList {
  curl_slist* list = nullptr;
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() { curl_slist_free_all(list); }
  bool add(const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (next == nullptr) return false;
    list = next;
    return true;
  }
};

// The URL of a request once the local checks passed, in their order: the
// path, the body's size and the method.
Result<std::string> requestURL(const std::string& server, const std::string& path,
                               const Query& query, const std::string& method,
                               std::size_t bodySize) {
  if (!validPath(path)) return support::fail("invalid service path");
  std::string url = server + path;
  if (!query.empty()) {
    url += '?';
    url += support::url::formEncode(query);
  }
  if (bodySize > static_cast<std::size_t>(sizeLimit))
    return support::fail("encoded request exceeds the 32 MiB limit");
  if (method != "GET" && method != "POST") return support::fail(std::string(cannotConstruct));
  CURLU* parsed = curl_url();
  bool ok = parsed != nullptr && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  curl_url_cleanup(parsed);
  if (!ok) return support::fail(std::string(cannotConstruct));
  return url;
}

// What one exchange hands to the library; all of it outlives the transfer.
struct Transfer {
  std::string url;
  HeaderList headers;
  long timeoutMs = 0;
  bool post = false;
  std::size_t bodySize = 0;
  Upload upload;
};

// Sets every option of one transfer on a freshly reset handle.
bool configure(CURL* h, Transfer& t, Response& response, const std::string& caFile,
               const std::string& caPath) {
  bool set = curl_easy_setopt(h, CURLOPT_URL, t.url.c_str()) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, t.timeoutMs) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS)) == CURLE_OK &&
             // Bodies arrive as sent; a gzip body is decoded by the response.
             curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_HTTPHEADER, t.headers.list) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_HEADERDATA, &response) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onData) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_WRITEDATA, &response) == CURLE_OK &&
             // Larger reads than the default 16 KiB: a paper of tens of
             // megabytes arrives in fewer reads and callbacks.
             curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024) == CURLE_OK;
  if (set && !caFile.empty()) set = curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str()) == CURLE_OK;
  if (set && !caPath.empty()) set = curl_easy_setopt(h, CURLOPT_CAPATH, caPath.c_str()) == CURLE_OK;
  if (!set) return false;
  if (!t.post) return curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  // The body is read once from the caller's memory, with its length
  // declared. Without a seek callback (or a copy in POSTFIELDS) libcurl
  // cannot rewind it: where it would send the body again (a kept
  // connection that turned out closed, a refused HTTP/2 stream), the
  // transfer fails instead, since the service may have acted on it.
  return curl_easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.bodySize)) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_READFUNCTION, onRead) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_READDATA, &t.upload) == CURLE_OK;
}

// Maps the outcome of a transfer to the body or the client's message: the
// response's own checks first, then the library's result.
Result<std::string> classify(CURLcode code, const Response& response, std::string body) {
  switch (response.stop()) {
    case Stop::Framing:
    case Stop::Redirect:
      return support::fail(std::string(requestFailed));
    case Stop::Status:
      return support::fail("service returned HTTP " + std::to_string(response.status()));
    case Stop::NotJSON:
      return support::fail("service returned non-JSON content");
    case Stop::TooLarge:
      return support::fail(std::string(responseTooLarge));
    case Stop::Broken:
      return support::fail(std::string(incompleteResponse));
    case Stop::None:
      break;
  }
  if (code == CURLE_URL_MALFORMAT) return support::fail(std::string(cannotConstruct));
  if (!response.headersDone()) return support::fail(std::string(requestFailed));
  // After the header block, a failure can only be a broken body.
  if (code != CURLE_OK || !response.complete())
    return support::fail(std::string(incompleteResponse));
  return body;
}

}  // namespace

// libcurl's global set-up and release together with the Client's one easy
// handle: the handle is cleaned up before the library is released.
struct Client::Http {
  bool global = false;
  CURL* handle = nullptr;
  std::string caFile, caPath;  // from SSL_CERT_FILE and SSL_CERT_DIR

  Http() : global(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {
    if (global) handle = curl_easy_init();
    if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr) caFile = file;
    if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr) caPath = dir;
  }
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;
  ~Http() {
    if (handle != nullptr) curl_easy_cleanup(handle);
    if (global) curl_global_cleanup();
  }
};

Client::Client(std::string server, std::string token, std::int64_t timeout)
    : server_(std::move(server)), token_(std::move(token)), timeout_(timeout) {}
Client::~Client() = default;
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;

Client New(std::string server, std::string token, std::int64_t timeout) {
  return Client(std::move(server), std::move(token), timeout);
}

Result<std::string> Client::exchange(const std::string& path, const Query& query,
                                     const std::string& method,
                                     const std::string& contentType,
                                     const std::vector<std::string_view>& body, Answer answer) {
  Transfer t;
  for (std::string_view piece : body) t.bodySize += piece.size();
  Result<std::string> url = requestURL(server_, path, query, method, t.bodySize);
  if (!url) return std::move(url).takeError();
  t.url = std::move(*url);
  t.post = method == "POST";
  t.upload.pieces = &body;

  // The library is set up by the first request, never earlier.
  if (!http_) {
    auto http = std::make_unique<Http>();
    if (http->handle == nullptr) return support::fail(std::string(cannotConstruct));
    http_ = std::move(http);
  }
  CURL* h = http_->handle;
  curl_easy_reset(h);  // keeps the connection cache

  bool built = t.headers.add("Authorization: Bearer " + token_) &&
               t.headers.add(answer == Answer::Bytes ? "Accept: application/octet-stream"
                                                     : "Accept: application/json") &&
               t.headers.add("Accept-Encoding: gzip") &&
               t.headers.add(contentType.empty() ? "Content-Type:" : "Content-Type: " + contentType) &&
               t.headers.add("Expect:");
  if (!built) return support::fail(std::string(cannotConstruct));

  std::string received;
  Response response(h, answer == Answer::Bytes, received);
  // The timeout is whole milliseconds, rounded up so that it is never 0
  // (which would mean no limit).
  t.timeoutMs = std::max(1L, static_cast<long>((timeout_ + 999999) / 1000000));
  if (!configure(h, t, response, http_->caFile, http_->caPath))
    return support::fail(std::string(cannotConstruct));

  CURLcode code = curl_easy_perform(h);
  // Nothing of this exchange may outlive it in the handle.
  curl_easy_reset(h);
  return classify(code, response, std::move(received));
}

}  // namespace client
