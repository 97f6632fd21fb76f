// Decimal integers written as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace support {

// The value of text when it is an optional "+" or "-" followed by one or more
// ASCII digits (leading zeros allowed) and nothing else, and the value fits a
// signed 64-bit integer; nullopt otherwise (empty text, spaces, other
// characters, out of range).
std::optional<std::int64_t> parseInteger(std::string_view text);

}  // namespace support
