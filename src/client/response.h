// What the client checks in a response: the framing of the final header
// block in the order the service's wire rules give, and the body within the
// size limit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace client {

// Whether a Content-Type value is a JSON media type: it parses as
// type "/" subtype *(";" parameter) and, compared in lower case, is
// application/json or ends in "+json".
bool isJSONMediaType(std::string_view value);

// Why a transfer was stopped by the response's checks.
enum class Stop { None, Redirect, Status, NotJSON, TooLarge };

// The state of one response while libcurl delivers it.
struct Response {
  bool raw = false;           // any media type is accepted
  std::string* body = nullptr;
  long status = 0;
  bool headersDone = false;   // the final (non-1xx) header block has ended
  bool haveContentType = false, haveLocation = false, haveLength = false;
  std::string contentType, location, contentLength, contentEncoding;
  Stop stop = Stop::None;

  // Records one header line; false stops the transfer.
  bool header(std::string_view line);
  // Takes body bytes; false stops the transfer.
  bool data(const char* p, std::size_t n);

 private:
  void startBlock();
  // The checks made once the header block is complete, in their order.
  bool endOfBlock();
};

}  // namespace client
