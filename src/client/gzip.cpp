// Streaming gzip decoding on zlib, member after member.
#include "client/gzip.h"

// Input is never written through next_in.
#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <array>

namespace client {

struct GzipDecoder::Stream {
  z_stream z{};
  bool ready = false;        // inflateInit2 succeeded
  bool memberEnded = false;  // the last member's trailer was read and checked
  std::array<unsigned char, 64 * 1024> window{};

  Stream() {
    // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
    ready = inflateInit2(&z, 16 + MAX_WBITS) == Z_OK;
  }
  ~Stream() {
    if (ready) inflateEnd(&z);
  }
};

GzipDecoder::GzipDecoder() = default;
GzipDecoder::~GzipDecoder() = default;

GzipDecoder::Outcome GzipDecoder::feed(std::string_view input, std::string& out,
                                       std::size_t limit) {
  if (input.empty()) return Outcome::Ok;
  // zlib is set up by the first bytes, inside the transfer's callback, so a
  // body that is not gzip costs nothing and a failed allocation stops the
  // transfer like any other.
  if (!stream_) stream_ = std::make_unique<Stream>();
  Stream& s = *stream_;
  if (!s.ready) return Outcome::Broken;
  z_stream& z = s.z;
  // zlib counts in 32-bit units; a piece of input larger than that is fed in parts.
  while (!input.empty()) {
    const auto part = static_cast<uInt>(std::min<std::size_t>(input.size(), 1u << 30));
    z.next_in = reinterpret_cast<const Bytef*>(input.data());
    z.avail_in = part;
    input.remove_prefix(part);
    for (;;) {
      if (s.memberEnded) {
        if (z.avail_in == 0) break;
        // More bytes after a complete member: the next member.
        if (inflateReset(&z) != Z_OK) return Outcome::Broken;
        s.memberEnded = false;
      }
      z.next_out = s.window.data();
      z.avail_out = static_cast<uInt>(s.window.size());
      const int result = inflate(&z, Z_NO_FLUSH);
      const std::size_t produced = s.window.size() - z.avail_out;
      if (out.size() + produced > limit) return Outcome::TooLarge;
      out.append(reinterpret_cast<const char*>(s.window.data()), produced);
      if (result == Z_STREAM_END) {
        s.memberEnded = true;
        continue;
      }
      if (result == Z_BUF_ERROR) break;  // every byte taken, nothing more to write
      if (result != Z_OK) return Outcome::Broken;
      if (z.avail_in == 0 && z.avail_out != 0) break;
    }
  }
  return Outcome::Ok;
}

bool GzipDecoder::complete() const { return !stream_ || stream_->memberEnded; }

}  // namespace client
