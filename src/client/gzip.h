// A gzip body (RFC 1952) decoded as it arrives.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace client {

class GzipDecoder {
 public:
  enum class Outcome { Ok, Broken, TooLarge };

  GzipDecoder();
  ~GzipDecoder();
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  // Decodes the next bytes of the body and appends what they decode to onto
  // `out`. A member that ends is followed by the next one. Broken: the bytes
  // are not gzip data (a bad header, deflate data, checksum or length), or
  // the decoder could not be set up. TooLarge: `out` would grow beyond
  // `limit` bytes; nothing beyond the limit is appended.
  Outcome feed(std::string_view input, std::string& out, std::size_t limit);

  // Whether the body so far ends cleanly: nothing yet, or the last member
  // complete with its trailer checked.
  bool complete() const;

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;  // set up by the first bytes
};

}  // namespace client
