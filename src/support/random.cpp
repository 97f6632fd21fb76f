/*
 * Draws bytes from OpenSSL, where only a return of 1 means success.
 */
#include "support/random.h"

#include <openssl/rand.h>

namespace support {

bool randomBytes(unsigned char* out, std::size_t count) {
  return RAND_bytes(out, static_cast<int>(count)) == 1;
}

}  // namespace support
