// JSON texts the client reads: the configuration file and the service's
// answers, each checked to be UTF-8 first.
#include <string>
#include <string_view>
#include <utility>

#include "client/client.h"
#include "support/json.h"
#include "support/unicode.h"

namespace client {

Result<support::Map> decodeObject(std::string_view bytes) {
  if (!support::unicode::validUTF8(bytes)) return support::fail("JSON text is not valid UTF-8");
  return support::json::readObject(bytes, support::json::Numbers::Literal);
}

Result<support::Decoded> decodeAnswer(std::string bytes) {
  if (!support::unicode::validUTF8(bytes)) return support::fail("JSON text is not valid UTF-8");
  return support::json::decode(std::move(bytes));
}

}  // namespace client
