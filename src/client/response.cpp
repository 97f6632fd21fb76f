// The checks of a response's header block and the bounded reading of its body.
#include "client/response.h"

#include <cstdint>

#include "client/client.h"
#include "support/memory.h"
#include "support/text.h"

namespace client {
namespace {

using support::equalsIgnoreASCIICase;

bool isAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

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

void Response::startBlock() {
  status = 0;
  haveContentType = haveLocation = haveLength = false;
  contentType.clear();
  location.clear();
  contentLength.clear();
  contentEncoding.clear();
}

bool Response::header(std::string_view line) {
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
  if (equalsIgnoreASCIICase(name, "content-type") && !haveContentType) {
    haveContentType = true;
    contentType = value;
  } else if (equalsIgnoreASCIICase(name, "location") && !haveLocation) {
    haveLocation = true;
    location = value;
  } else if (equalsIgnoreASCIICase(name, "content-length") && !haveLength) {
    haveLength = true;
    contentLength = value;
  } else if (equalsIgnoreASCIICase(name, "content-encoding") && !value.empty() &&
             !equalsIgnoreASCIICase(value, "identity")) {
    if (!contentEncoding.empty()) contentEncoding += ',';
    contentEncoding += value;
  }
  return true;
}

bool Response::endOfBlock() {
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

bool Response::data(const char* p, std::size_t n) {
  if (body->size() + n > static_cast<std::size_t>(sizeLimit)) {
    stop = Stop::TooLarge;
    return false;
  }
  body->append(p, n);
  return true;
}

}  // namespace client
