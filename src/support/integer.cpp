/*
 * Strips one optional sign, then builds the magnitude unsigned, digit by digit, under a limit
 * chosen by that sign.
 */
#include "support/integer.h"

namespace support {

std::optional<std::int64_t> parseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // The magnitude of INT64_MIN is one more than INT64_MAX.
  const std::uint64_t limit =
      std::uint64_t{INT64_MAX} + (negative ? std::uint64_t{1} : std::uint64_t{0});
  std::uint64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying, so nothing wraps: for positive text at 922337203685477580, a
    // next digit 7 passes and 8 is refused.
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  if (!negative) return static_cast<std::int64_t>(magnitude);
  // A magnitude of 2^63 has no positive int64_t to negate, so INT64_MIN is returned directly.
  return magnitude == limit ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
}

}  // namespace support
