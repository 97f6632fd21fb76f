// Bytes from the system's cryptographic random source.
#pragma once

#include <cstddef>

namespace support {

// Fills out with count random bytes; false when the source fails.
bool randomBytes(unsigned char* out, std::size_t count);

}  // namespace support
