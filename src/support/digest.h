// SHA-256 digests and hexadecimal text.
#pragma once

#include <string>
#include <string_view>

namespace support {

// 64 lower-case hexadecimal digits of the SHA-256 digest of data.
std::string sha256Hex(std::string_view data);

std::string hexLower(std::string_view bytes);

// Fills out with bytes from the system's cryptographic random source;
// false when that fails.
bool randomBytes(unsigned char* out, size_t count);

}  // namespace support
