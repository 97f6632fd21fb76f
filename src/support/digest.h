// SHA-256 digests and hexadecimal text.
#pragma once

#include <string>
#include <string_view>

namespace support {

// 64 lower-case hexadecimal digits of the SHA-256 digest of data.
std::string sha256Hex(std::string_view data);

std::string hexLower(std::string_view bytes);

// Whether text is a digest as sha256Hex writes it: exactly 64 lower-case
// hexadecimal digits.
bool isSHA256Hex(std::string_view text);

}  // namespace support
