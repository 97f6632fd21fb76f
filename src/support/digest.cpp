#include "support/digest.h"

// The one-call SHA-256 of libcrypto's digest layer initialises the library
// first: it reads the system's OpenSSL configuration (or the file
// OPENSSL_CONF names), which can load providers and can make the digest
// fail, and costs a few milliseconds of a short run. The block functions
// below compute the same digest with the same code and read nothing; they are
// marked deprecated in OpenSSL 3 in favour of that layer.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

namespace support {

std::string hexLower(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::string sha256Hex(std::string_view data) {
  SHA256_CTX context;
  SHA256_Init(&context);
  SHA256_Update(&context, data.data(), data.size());
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256_Final(digest, &context);
  return hexLower(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

bool isSHA256Hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace support
