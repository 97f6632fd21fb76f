// What the client checks in a response: the framing of the final header
// block, as libcurl parsed it (conflicting lengths, then a redirect, the
// status, the media type and the declared length, in that order), and the
// body within the size limit, gzip decoded as it arrives (the only coding the
// client asks for; a body in any other coding is kept as sent).
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/gzip.h"


namespace client {

// Whether a Content-Type value is a JSON media type: it parses as
// type "/" subtype *(";" parameter) and, compared in lower case, is
// application/json or ends in "+json".
bool isJSONMediaType(std::string_view value);

// The codings named by Content-Encoding values (each header's value, in
// order; each a comma-separated list), without "identity" and empty entries.
std::vector<std::string> contentCodings(const std::vector<std::string>& values);

// What the Content-Length fields of a header block declare, read as HTTP's
// grammar has it: each field value is a comma-separated list whose elements,
// with the spaces and tabs around them taken off, are plain runs of decimal
// digits. Equal elements (as numbers: leading zeros do not count) are one
// length; an element that is not a run of digits, an empty one, or two that
// differ make the length invalid.
struct DeclaredLength {
  enum class Kind { None, Length, Invalid };
  Kind kind = Kind::None;
  // The declared length, or limit + 1 for any longer one, whatever its
  // magnitude.
  std::int64_t bytes = 0;
};
DeclaredLength declaredLength(const std::vector<std::string>& values, std::int64_t limit);

// Why a transfer was stopped by the response's checks.
enum class Stop { None, Framing, Redirect, Status, NotJSON, TooLarge, Broken };

// The state of one response while libcurl delivers it on `handle`.
class Response {
 public:
  Response(CURL* handle, bool raw, std::string& body)
      : handle_(handle), raw_(raw), body_(body) {}

  // Takes one header line; at the end of the final header block, runs the
  // checks. False stops the transfer.
  bool header(std::string_view line);
  // Takes body bytes; false stops the transfer.
  bool data(const char* p, std::size_t n);

  // The final header block has ended.
  bool headersDone() const { return headersDone_; }
  // The checks stopped the transfer, and why.
  Stop stop() const { return stop_; }
  // The final status code.
  long status() const { return status_; }
  // Whether the body ended where its own coding says: a gzip body with a
  // complete member, its checksum and length verified.
  bool complete() const { return !gzip_ || decoder_.complete(); }

 private:
  // The checks made once the final header block is complete, in their order.
  Stop check();

  CURL* handle_;
  bool raw_;
  std::string& body_;
  long status_ = 0;
  bool headersDone_ = false;
  bool gzip_ = false;  // the body is gzip and decoded as it arrives
  GzipDecoder decoder_;
  Stop stop_ = Stop::None;
};

}  // namespace client
