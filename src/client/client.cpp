// The HTTP exchange with the paper service on libcurl: one easy handle per
// Client, every wire rule of the service applied in one place.
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "client/client.h"
#include "client/internal.h"
#include "support/digest.h"
#include "support/json.h"
#include "support/memory.h"
#include "support/url.h"

namespace client {
namespace {

constexpr std::string_view requestFailed =
    "request failed; verify network, certificate trust, server address, and "
    "that no redirect occurred; do not blindly retry publication";
constexpr std::string_view incompleteResponse =
    "incomplete service response; verify publication status before retrying";
constexpr std::string_view responseTooLarge = "service response exceeds the 32 MiB limit";

bool isAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// RFC 2045 token characters: printable ASCII but space and the tspecials.
bool isTokenChar(unsigned char c) {
  if (isAlnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`{|}~").find(char(c)) != std::string_view::npos;
}

std::size_t tokenEnd(std::string_view s, std::size_t i) {
  while (i < s.size() && isTokenChar(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

void skipSpace(std::string_view s, std::size_t& i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
}

bool validPath(std::string_view path) {
  if (path.substr(0, 5) != "/api/" && path.substr(0, 5) != "/raw/") return false;
  for (char c : path)
    if (c == '?' || c == '#' || c == '\\') return false;
  return path.find("..") == std::string_view::npos;
}

// What the response's header block told us, and why a transfer was stopped.
enum class Stop { None, Redirect, Status, NotJSON, TooLarge };

struct Exchange {
  bool raw = false;
  std::string* body = nullptr;
  long status = 0;
  bool headersDone = false;  // the final (non-1xx) header block has ended
  bool haveContentType = false, haveLocation = false, haveLength = false;
  std::string contentType, location, contentLength, contentEncoding;
  Stop stop = Stop::None;

  void startBlock() {
    status = 0;
    haveContentType = haveLocation = haveLength = false;
    contentType.clear();
    location.clear();
    contentLength.clear();
    contentEncoding.clear();
  }

  // Records one header line; false stops the transfer.
  bool header(std::string_view line) {
    if (headersDone) return true;  // trailers of a chunked body
    if (line.substr(0, 5) == "HTTP/") {
      startBlock();
      std::size_t sp = line.find(' ');
      if (sp == std::string_view::npos) return true;
      long code = 0;
      for (std::size_t i = sp + 1; i < line.size() && i < sp + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return true;
        code = code * 10 + (line[i] - '0');
      }
      status = code;
      return true;
    }
    if (trim(line).empty()) return endOfBlock();
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    std::string_view name = line.substr(0, colon);
    std::string_view value = trim(line.substr(colon + 1));
    if (equalsIgnoreCase(name, "content-type") && !haveContentType) {
      haveContentType = true;
      contentType = value;
    } else if (equalsIgnoreCase(name, "location") && !haveLocation) {
      haveLocation = true;
      location = value;
    } else if (equalsIgnoreCase(name, "content-length") && !haveLength) {
      haveLength = true;
      contentLength = value;
    } else if (equalsIgnoreCase(name, "content-encoding") && !value.empty() &&
               !equalsIgnoreCase(value, "identity")) {
      if (!contentEncoding.empty()) contentEncoding += ',';
      contentEncoding += value;
    }
    return true;
  }

  // The checks made once the header block is complete, in their order.
  bool endOfBlock() {
    if (status >= 100 && status < 200) return true;  // an interim answer
    headersDone = true;
    bool redirectCode = status == 301 || status == 302 || status == 303 || status == 307 ||
                        status == 308;
    if (redirectCode && !location.empty()) {
      stop = Stop::Redirect;
      return false;
    }
    if (status < 200 || status > 299) {
      stop = Stop::Status;
      return false;
    }
    if (!raw && !(haveContentType && isJSONMediaType(contentType))) {
      stop = Stop::NotJSON;
      return false;
    }
    // A declared length counts only for a body delivered as it was sent;
    // a decoded body is bounded while it is read.
    std::int64_t declared = -1;
    if (haveLength && contentEncoding.empty() && !contentLength.empty()) {
      declared = 0;
      for (char c : contentLength) {
        if (c < '0' || c > '9') {
          declared = -1;
          break;
        }
        if (declared > sizeLimit) continue;  // already too large; stop growing
        declared = declared * 10 + (c - '0');
      }
    }
    if (declared > sizeLimit) {
      stop = Stop::TooLarge;
      return false;
    }
    if (declared > 0) {
      body->reserve(static_cast<std::size_t>(declared));
      support::memory::preferHugePages(*body);
    }
    return true;
  }

  // Takes body bytes; false stops the transfer.
  bool data(const char* p, std::size_t n) {
    if (body->size() + n > static_cast<std::size_t>(sizeLimit)) {
      stop = Stop::TooLarge;
      return false;
    }
    body->append(p, n);
    return true;
  }
};

// The callbacks run inside the library's C code: nothing may be thrown
// through it, so a failed allocation stops the transfer instead.
extern "C" std::size_t onHeader(char* p, std::size_t size, std::size_t n, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::size_t length = size * n;
  try {
    return exchange->header(std::string_view(p, length)) ? length : 0;
  } catch (...) {
    return 0;
  }
}

extern "C" std::size_t onData(char* p, std::size_t size, std::size_t n, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::size_t length = size * n;
  try {
    return exchange->data(p, length) ? length : 0;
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

// Moves to an absolute position, for a body that must be sent again (a
// reused connection that turned out to be closed).
extern "C" int onSeek(void* user, curl_off_t position, int origin) {
  auto* upload = static_cast<Upload*>(user);
  if (origin != SEEK_SET || position < 0) return CURL_SEEKFUNC_CANTSEEK;
  auto left = static_cast<std::size_t>(position);
  const auto& pieces = *upload->pieces;
  upload->index = 0;
  while (upload->index < pieces.size() && left >= pieces[upload->index].size()) {
    left -= pieces[upload->index].size();
    ++upload->index;
  }
  if (upload->index == pieces.size() && left > 0) return CURL_SEEKFUNC_FAIL;
  upload->offset = left;
  return CURL_SEEKFUNC_OK;
}

// Releases a header list on every way out.
struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  bool add(const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (next == nullptr) return false;
    list = next;
    return true;
  }
};

}  // namespace

std::string encodeQuery(const Query& query) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  auto encode = [&out](std::string_view text) {
    for (char ch : text) {
      auto c = static_cast<unsigned char>(ch);
      if (isAlnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
        out += ch;
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
      }
    }
  };
  for (const auto& [key, values] : query) {
    for (const auto& value : values) {
      if (!out.empty()) out += '&';
      encode(key);
      out += '=';
      encode(value);
    }
  }
  return out;
}

bool isJSONMediaType(std::string_view value) {
  std::size_t i = 0;
  skipSpace(value, i);
  std::size_t typeStart = i;
  i = tokenEnd(value, i);
  if (i == typeStart || i >= value.size() || value[i] != '/') return false;
  ++i;
  std::size_t subtypeStart = i;
  i = tokenEnd(value, i);
  if (i == subtypeStart) return false;
  std::string type;
  for (std::size_t k = typeStart; k < i; ++k) type += lower(value[k]);
  skipSpace(value, i);
  // Parameters: ";" token "=" (token | quoted-string); a trailing ";" is allowed.
  while (i < value.size()) {
    if (value[i] != ';') return false;
    ++i;
    skipSpace(value, i);
    if (i == value.size()) break;
    std::size_t keyStart = i;
    i = tokenEnd(value, i);
    if (i == keyStart || i >= value.size() || value[i] != '=') return false;
    ++i;
    if (i < value.size() && value[i] == '"') {
      ++i;
      while (i < value.size() && value[i] != '"') {
        if (value[i] == '\\') ++i;
        ++i;
      }
      if (i >= value.size()) return false;
      ++i;
    } else {
      std::size_t valueStart = i;
      i = tokenEnd(value, i);
      if (i == valueStart) return false;
    }
    skipSpace(value, i);
  }
  constexpr std::string_view suffix = "+json";
  return type == "application/json" ||
         (type.size() > suffix.size() && type.substr(type.size() - suffix.size()) == suffix);
}

struct Client::Http {
  CURL* handle = nullptr;
  std::string caFile, caPath;  // from SSL_CERT_FILE and SSL_CERT_DIR

  ~Http() {
    if (handle != nullptr) curl_easy_cleanup(handle);
    curl_global_cleanup();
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

Result<std::string> Client::request(const std::string& path, const Query& query,
                                    const std::string& method,
                                    const std::string& contentType, std::string_view body,
                                    bool raw) {
  std::vector<std::string_view> pieces;
  if (!body.empty()) pieces.push_back(body);
  return exchange(path, query, method, contentType, pieces, raw);
}

Result<std::string> Client::exchange(const std::string& path, const Query& query,
                                     const std::string& method,
                                     const std::string& contentType,
                                     const std::vector<std::string_view>& body, bool raw) {
  std::size_t bodySize = 0;
  for (std::string_view piece : body) bodySize += piece.size();
  if (!validPath(path)) return support::fail("invalid service path");
  std::string url = server_ + path;
  if (!query.empty()) {
    url += '?';
    url += encodeQuery(query);
  }
  if (bodySize > static_cast<std::size_t>(sizeLimit))
    return support::fail("encoded request exceeds the 32 MiB limit");
  if (method != "GET" && method != "POST") return support::fail("cannot construct request");

  // The library is set up by the first request, never earlier.
  if (!http_) {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      return support::fail("cannot construct request");
    auto http = std::make_unique<Http>();
    http->handle = curl_easy_init();
    if (http->handle == nullptr) return support::fail("cannot construct request");
    if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr) http->caFile = file;
    if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr) http->caPath = dir;
    http_ = std::move(http);
  }
  CURL* h = http_->handle;
  curl_easy_reset(h);  // keeps the connection cache

  {
    CURLU* parsed = curl_url();
    bool ok = parsed != nullptr && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    curl_url_cleanup(parsed);
    if (!ok) return support::fail("cannot construct request");
  }

  HeaderList headers;
  bool built = headers.add("Authorization: Bearer " + token_) &&
               headers.add(raw ? "Accept: application/octet-stream" : "Accept: application/json") &&
               headers.add(contentType.empty() ? "Content-Type:" : "Content-Type: " + contentType) &&
               headers.add("Expect:");
  if (!built) return support::fail("cannot construct request");

  std::string response;
  Exchange exchange;
  exchange.raw = raw;
  exchange.body = &response;

  // The timeout is whole milliseconds, rounded up so that it is never 0
  // (which would mean no limit).
  long timeoutMs = static_cast<long>((timeout_ + 999999) / 1000000);
  if (timeoutMs < 1) timeoutMs = 1;

  bool set = curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS)) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip") == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onData) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange) == CURLE_OK &&
             // Larger reads than the default 16 KiB: a paper of tens of
             // megabytes arrives in fewer reads and callbacks.
             curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024) == CURLE_OK;
  if (set && !http_->caFile.empty())
    set = curl_easy_setopt(h, CURLOPT_CAINFO, http_->caFile.c_str()) == CURLE_OK;
  if (set && !http_->caPath.empty())
    set = curl_easy_setopt(h, CURLOPT_CAPATH, http_->caPath.c_str()) == CURLE_OK;
  Upload upload;
  upload.pieces = &body;
  if (set && method == "POST") {
    // The body is read from the caller's memory, with its length declared.
    set = curl_easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK &&
          curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(bodySize)) == CURLE_OK &&
          curl_easy_setopt(h, CURLOPT_READFUNCTION, onRead) == CURLE_OK &&
          curl_easy_setopt(h, CURLOPT_READDATA, &upload) == CURLE_OK &&
          curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, onSeek) == CURLE_OK &&
          curl_easy_setopt(h, CURLOPT_SEEKDATA, &upload) == CURLE_OK;
  } else if (set) {
    set = curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  }
  if (!set) return support::fail("cannot construct request");

  CURLcode code = curl_easy_perform(h);
  // Nothing of this exchange may outlive it in the handle.
  curl_easy_reset(h);

  switch (exchange.stop) {
    case Stop::Redirect:
      return support::fail(std::string(requestFailed));
    case Stop::Status:
      return support::fail("service returned HTTP " + std::to_string(exchange.status));
    case Stop::NotJSON:
      return support::fail("service returned non-JSON content");
    case Stop::TooLarge:
      return support::fail(std::string(responseTooLarge));
    case Stop::None:
      break;
  }
  if (code == CURLE_URL_MALFORMAT) return support::fail("cannot construct request");
  if (code != CURLE_OK || !exchange.headersDone) {
    // After the header block, a failure can only be a broken body.
    if (exchange.headersDone) return support::fail(std::string(incompleteResponse));
    return support::fail(std::string(requestFailed));
  }
  return response;
}

Result<support::Map> Client::JSON(const std::string& path, const Query& query,
                                  const support::Value* payload) {
  Result<std::string> answer = payload == nullptr
      ? request(path, query, "GET", "", {}, false)
      : request(path, query, "POST", "application/json",
                support::json::encodeCompact(*payload), false);
  if (!answer) return answer.takeError();
  Result<support::Map> object = decodeObject(*answer);
  if (!object) return support::fail("service response must be a UTF-8 JSON object");
  return object;
}

Result<std::string> Client::Raw(std::string_view name) {
  Result<std::string> filename = PaperName(name);
  if (!filename) return filename.takeError();
  Result<std::string> bytes =
      request("/raw/" + support::url::escapePathSegment(*filename), {}, "GET", "", {}, true);
  if (!bytes) return bytes.takeError();
  std::string digest = support::sha256Hex(*bytes);
  // The third "-"-separated piece of the name, without ".html".
  std::string_view piece = *filename;
  for (int i = 0; i < 2; ++i) {
    std::size_t dash = piece.find('-');
    piece = dash == std::string_view::npos ? std::string_view() : piece.substr(dash + 1);
  }
  piece = piece.substr(0, piece.find('-'));
  if (piece.size() >= 5 && piece.substr(piece.size() - 5) == ".html") piece.remove_suffix(5);
  if (piece.size() != 6 || digest.compare(0, 6, piece) != 0)
    return support::fail("downloaded paper does not match filename hash");
  return bytes;
}

}  // namespace client
