// Multipart form bodies of uploads (files.cpp); internal to the client
// package, declared here for its tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "client/client.h"

namespace client {

// Multipart form data built in memory.
namespace multipart {

// A quoted-string body for a Content-Disposition parameter: backslash and
// double quotation mark each preceded by a backslash.
std::string quoted(std::string_view text);

// The extension of an attachment's base name: its tail from the first "."
// that is not its first character, the dot included; empty when none.
std::string_view extension(std::string_view basename);

// A base name that is valid UTF-8 without backslash and without characters
// below U+0020 or equal to U+007F.
bool validBasename(std::string_view basename);

// The last element of a path as given.
std::string_view basename(std::string_view path);

// A form body kept as pieces: the framing text between the files' own bytes,
// so that each file is held once and never copied into a second buffer.
struct Body {
  std::string boundary;
  std::vector<std::string> pieces;
  std::size_t size = 0;  // bytes of all pieces

  // The boundary line ("--" boundary CRLF, with a CRLF before it for every
  // part but the first), the two part headers, an empty line, then the bytes.
  void addPart(std::string_view field, std::string_view filename, std::string bytes);
  // CRLF "--" boundary "--" CRLF.
  void close();
  // The pieces in order, as the request body's segments.
  std::vector<std::string_view> segments() const;
};

}  // namespace multipart
}  // namespace client
