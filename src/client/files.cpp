// Multipart uploads of local files under content-derived filenames.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/client.h"
#include "client/multipart.h"
#include "support/digest.h"
#include "support/files.h"
#include "support/random.h"
#include "support/unicode.h"

namespace client {
namespace multipart {

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // A backslash goes before each quote or backslash, so that neither can end the quoted header
    // value early: a"b becomes a\"b.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

std::string_view extension(std::string_view basename) {
  if (basename.size() < 2) return {};
  // The search starts at the second character, so a leading dot does not begin an extension:
  // ".profile" has none, while "a.tar.gz" gives ".tar.gz". The result is a view into basename.
  std::size_t dot = basename.find('.', 1);
  return dot == std::string_view::npos ? std::string_view() : basename.substr(dot);
}

bool validBasename(std::string_view basename) {
  if (!support::unicode::validUTF8(basename)) return false;
  for (char ch : basename) {
    // The cast keeps bytes of 0x80 and above from comparing as negative where char is signed,
    // which would refuse every non-ASCII name. Control bytes must go because the extension ends up
    // in a header line, which CR or LF would split.
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f || c == '\\') return false;
  }
  return true;
}

std::string_view basename(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void Body::addPart(std::string_view field, std::string_view filename, std::string bytes) {
  std::string head;
  // The line break before a boundary belongs to the delimiter, not to the previous file's bytes,
  // so the first part has none.
  if (!pieces.empty()) head += "\r\n";
  head += "--";
  head += boundary;
  head += "\r\nContent-Disposition: form-data; name=\"";
  head += quoted(field);
  head += "\"; filename=\"";
  head += quoted(filename);
  head += "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
  // The size must be added before the moves below empty both strings.
  size += head.size() + bytes.size();
  pieces.push_back(std::move(head));
  pieces.push_back(std::move(bytes));
}

void Body::close() {
  // The two hyphens after the boundary mark the end of the form, so no part may be added after
  // this.
  std::string tail = "\r\n--" + boundary + "--\r\n";
  size += tail.size();
  pieces.push_back(std::move(tail));
}

std::vector<std::string_view> Body::segments() const {
  std::vector<std::string_view> out;
  out.reserve(pieces.size());
  // An empty file contributes no segment, though its headers are still sent. The views point into
  // pieces and hold only while the Body lives unchanged.
  for (const std::string& piece : pieces)
    if (!piece.empty()) out.emplace_back(piece);
  return out;
}

}  // namespace multipart

Result<support::Decoded> Client::Files(const std::string& path, const Query& query,
                                       const std::string& field,
                                       const std::vector<std::string>& paths) {
  bool countOK = !paths.empty() && paths.size() <= 256 &&
                 (field == "files" || (field == "paper" && paths.size() == 1));
  if (!countOK) return support::fail("invalid upload file count");

  multipart::Body body;
  unsigned char random[30];
  if (!support::randomBytes(random, sizeof random)) return support::fail("cannot encode upload");
  // The 30 bytes become 60 hexadecimal digits. The files are not searched for the boundary; its
  // randomness is what keeps it from occurring in them.
  body.boundary = support::hexLower(std::string_view(reinterpret_cast<char*>(random), sizeof random));
  // Each file takes two pieces, headers and content, and close adds one: 3 files need 7.
  body.pieces.reserve(2 * paths.size() + 1);

  // All files are read and checked before anything is sent, so a failure in this loop leaves the
  // service uncontacted.
  for (const std::string& local : paths) {
    Result<std::string> bytes = support::LocalBytes(local, support::FileUse::Input);
    if (!bytes) return std::move(bytes).takeError();
    std::string_view base = multipart::basename(local);
    if (!multipart::validBasename(base)) return support::fail("invalid attachment basename");
    std::string filename = support::sha256Hex(*bytes);
    // The local name's stem is never sent. A paper is always named .html, whatever its local
    // extension.
    filename += field == "paper" ? std::string_view(".html") : multipart::extension(base);
    // The 512 bytes allow for the part's headers and the closing boundary, so an upload just under
    // the limit can be refused here. requestURL checks the exact total later.
    std::size_t estimate = body.size + bytes->size() + filename.size() + 512;
    if (estimate > static_cast<std::size_t>(sizeLimit))
      return support::fail("encoded upload exceeds the 32 MiB request limit");
    body.addPart(field, filename, std::move(*bytes));
  }
  body.close();

  Result<std::string> answer = exchange(path, query, "POST",
                                        "multipart/form-data; boundary=" + body.boundary,
                                        body.segments(), Answer::JSON);
  if (!answer) return std::move(answer).takeError();
  Result<support::Decoded> object = decodeAnswer(std::move(*answer));
  if (!object) return support::fail("service response must be a UTF-8 JSON object");
  return object;
}

}  // namespace client
