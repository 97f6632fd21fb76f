// The Client and the operations built on its exchange: JSON answers and
// verified downloads of published papers.
#include <string>
#include <string_view>
#include <vector>

#include "client/client.h"
#include "support/digest.h"
#include "support/json.h"
#include "support/service.h"
#include "support/url.h"

namespace client {

Result<std::string> Client::request(const std::string& path, const Query& query,
                                    const std::string& method,
                                    const std::string& contentType, std::string_view body,
                                    Answer answer) {
  std::vector<std::string_view> pieces;
  // An empty body adds no piece, so exchange sees a body size of 0. The piece is only a view of
  // the caller's memory, which must stay valid until the transfer has ended.
  if (!body.empty()) pieces.push_back(body);
  return exchange(path, query, method, contentType, pieces, answer);
}

Result<support::Decoded> Client::JSON(const std::string& path, const Query& query,
                                      const support::Value* payload) {
  // The null test decides the method: an empty but present payload is still POSTed. The encoded
  // text is a temporary that lives until this whole statement ends, hence past the transfer that
  // reads it.
  Result<std::string> answer = payload == nullptr
      ? request(path, query, "GET", "", {}, Answer::JSON)
      : request(path, query, "POST", "application/json",
                support::json::encodeCompact(*payload), Answer::JSON);
  if (!answer) return std::move(answer).takeError();
  Result<support::Decoded> object = decodeAnswer(std::move(*answer));
  if (!object) return support::fail("service response must be a UTF-8 JSON object");
  return object;
}

Result<std::string> Client::Raw(std::string_view name) {
  Result<std::string> filename = PaperName(name);
  if (!filename) return std::move(filename).takeError();
  // The path is built from the filename PaperName returns, since the argument may still carry its
  // "/vesk/" prefix.
  Result<std::string> bytes =
      request("/raw/" + support::url::escapePathSegment(*filename), {}, "GET", "", {}, Answer::Bytes);
  if (!bytes) return std::move(bytes).takeError();
  std::string digest = support::sha256Hex(*bytes);
  // PaperName checked the name's form, digest field included.
  std::string_view piece = support::nameDigest(*filename, support::PublishedFile::Paper);
  // Only the first six characters of the digest are compared: a filename digest of "ab12cd"
  // accepts any body whose digest starts with "ab12cd".
  if (piece.size() != 6 || digest.compare(0, 6, piece) != 0)
    return support::fail("downloaded paper does not match filename hash");
  return bytes;
}

}  // namespace client
