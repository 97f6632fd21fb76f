// The checks of a response's header block and the bounded reading of its body.
#include "client/response.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "client/client.h"
#include "support/memory.h"
#include "support/text.h"

namespace client {
namespace {

using support::equalsIgnoreASCIICase;

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// RFC 2045 token characters: printable ASCII but space and the tspecials.
bool isTokenChar(unsigned char c) {
  if (support::isDigit(static_cast<char>(c)) || support::isAsciiAlpha(static_cast<char>(c))) return true;
  return std::string_view("!#$%&'*+-.^_`{|}~").find(char(c)) != std::string_view::npos;
}

std::size_t tokenEnd(std::string_view s, std::size_t i) {
  while (i < s.size() && isTokenChar(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

void skipSpace(std::string_view s, std::size_t& i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
}

}  // namespace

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
  for (std::size_t k = typeStart; k < i; ++k) type += support::asciiLower(value[k]);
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

namespace {

// What the final header block says about the framing, read once from
// libcurl's parsed headers (server headers only: no interim answer, proxy
// CONNECT or trailer).
struct Framing {
  std::optional<std::string> contentType;  // the first one
  std::optional<std::string> location;     // the first one
  std::vector<std::string> lengths;        // every Content-Length value
  bool transferCoded = false;              // a Transfer-Encoding field is present
  std::vector<std::string> encodings;      // every Content-Encoding value
};

Framing readFraming(CURL* handle) {
  Framing f;
  curl_header* h = nullptr;
  while ((h = curl_easy_nextheader(handle, CURLH_HEADER, -1, h)) != nullptr) {
    std::string_view name = h->name;
    // libcurl keeps the line's CR in an empty value.
    std::string_view value = trim(h->value);
    if (equalsIgnoreASCIICase(name, "content-type")) {
      if (!f.contentType) f.contentType = value;
    } else if (equalsIgnoreASCIICase(name, "location")) {
      if (!f.location) f.location = value;
    } else if (equalsIgnoreASCIICase(name, "content-length")) {
      f.lengths.emplace_back(value);
    } else if (equalsIgnoreASCIICase(name, "transfer-encoding")) {
      f.transferCoded = true;
    } else if (equalsIgnoreASCIICase(name, "content-encoding")) {
      f.encodings.emplace_back(value);
    }
  }
  return f;
}

bool isRedirectCode(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return support::isDigit(c); });
}

}  // namespace

DeclaredLength declaredLength(const std::vector<std::string>& values, std::int64_t limit) {
  std::optional<std::string_view> digits;  // the first element, without leading zeros
  for (std::string_view value : values) {
    for (;;) {
      const std::size_t comma = value.find(',');
      const std::string_view element = trim(value.substr(0, comma));
      if (!isDigits(element)) return {DeclaredLength::Kind::Invalid, 0};
      const std::string_view number =
          element.substr(std::min(element.find_first_not_of('0'), element.size() - 1));
      if (!digits) {
        digits = number;
      } else if (*digits != number) {
        return {DeclaredLength::Kind::Invalid, 0};
      }
      if (comma == std::string_view::npos) break;
      value.remove_prefix(comma + 1);
    }
  }
  if (!digits) return {};
  // Eighteen digits always fit in 63 bits; more are beyond any limit.
  std::int64_t bytes = limit + 1;
  if (digits->size() <= 18) {
    std::int64_t n = 0;
    for (char c : *digits) n = n * 10 + (c - '0');
    bytes = std::min(n, limit + 1);
  }
  return {DeclaredLength::Kind::Length, bytes};
}

std::vector<std::string> contentCodings(const std::vector<std::string>& values) {
  std::vector<std::string> codings;
  for (std::string_view value : values) {
    while (!value.empty()) {
      std::size_t comma = value.find(',');
      std::string_view coding = trim(value.substr(0, comma));
      value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
      if (!coding.empty() && !equalsIgnoreASCIICase(coding, "identity"))
        codings.emplace_back(coding);
    }
  }
  return codings;
}

bool Response::header(std::string_view line) {
  // libcurl ends each header block with an empty line; later lines are the
  // trailers of a chunked body.
  if (headersDone_ || (line != "\r\n" && line != "\n")) return true;
  long code = 0;
  if (curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) code = 0;
  if (code >= 100 && code < 200) return true;  // an interim answer
  headersDone_ = true;
  status_ = code;
  stop_ = check();
  return stop_ == Stop::None;
}

Stop Response::check() {
  const Framing f = readFraming(handle_);
  // A length that cannot be told is no response at all.
  const DeclaredLength length = declaredLength(f.lengths, sizeLimit);
  if (length.kind == DeclaredLength::Kind::Invalid) return Stop::Framing;
  if (isRedirectCode(status_) && f.location && !f.location->empty()) return Stop::Redirect;
  if (status_ < 200 || status_ > 299) return Stop::Status;
  if (!raw_ && !(f.contentType && isJSONMediaType(*f.contentType))) return Stop::NotJSON;
  // A declared length counts only for a body delivered as it was sent;
  // a decoded body is bounded while it is read, and a transfer coding
  // (chunks) frames the body instead of the declared length.
  const std::vector<std::string> codings = contentCodings(f.encodings);
  gzip_ = codings.size() == 1 && equalsIgnoreASCIICase(codings.front(), "gzip");
  if (gzip_ || f.transferCoded || length.kind != DeclaredLength::Kind::Length) return Stop::None;
  if (length.bytes > sizeLimit) return Stop::TooLarge;
  if (length.bytes > 0) {
    body_.reserve(static_cast<std::size_t>(length.bytes));
    support::memory::preferHugePages(body_);
  }
  return Stop::None;
}

bool Response::data(const char* p, std::size_t n) {
  const auto limit = static_cast<std::size_t>(sizeLimit);
  if (gzip_) {
    const GzipDecoder::Outcome outcome = decoder_.feed(std::string_view(p, n), body_, limit);
    if (outcome == GzipDecoder::Outcome::TooLarge) stop_ = Stop::TooLarge;
    if (outcome == GzipDecoder::Outcome::Broken) stop_ = Stop::Broken;
    return outcome == GzipDecoder::Outcome::Ok;
  }
  // Identity: the bytes as they come, up to the limit.
  if (body_.size() + n > limit) {
    stop_ = Stop::TooLarge;
    return false;
  }
  body_.append(p, n);
  return true;
}

}  // namespace client
