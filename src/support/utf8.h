// The UTF-8 unit: one table of lead bytes from which the length of a
// sequence, its validation and its decoding all follow.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace support::unicode {

// What a byte allows when it starts a sequence: its length (0 when no
// well-formed sequence starts with it), and the range of the second byte,
// which excludes overlong forms, surrogates and values above U+10FFFF.
struct LeadByte {
  std::uint8_t length;
  std::uint8_t low;
  std::uint8_t high;
};

inline constexpr std::array<LeadByte, 256> leadBytes = [] {
  std::array<LeadByte, 256> t{};
  for (unsigned c = 0; c < 0x80; ++c) t[c] = {1, 0, 0};
  for (unsigned c = 0xC2; c <= 0xDF; ++c) t[c] = {2, 0x80, 0xBF};
  for (unsigned c = 0xE0; c <= 0xEF; ++c) t[c] = {3, 0x80, 0xBF};
  t[0xE0].low = 0xA0;   // overlong
  t[0xED].high = 0x9F;  // surrogates
  for (unsigned c = 0xF0; c <= 0xF4; ++c) t[c] = {4, 0x80, 0xBF};
  t[0xF0].low = 0x90;   // overlong
  t[0xF4].high = 0x8F;  // above U+10FFFF
  return t;
}();

// Length of the well-formed sequence at p, with left bytes from p on (at
// least 1): 1 to 4, or 0 when none starts there.
inline std::size_t sequenceLength(const unsigned char* p, std::size_t left) {
  const LeadByte lead = leadBytes[p[0]];
  if (lead.length <= 1) return lead.length;
  if (left < lead.length || p[1] < lead.low || p[1] > lead.high) return 0;
  for (std::size_t i = 2; i < lead.length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  return lead.length;
}

// Length of the well-formed UTF-8 sequence at the start of text (1 to 4), or 0
// when none starts there (overlong forms, surrogates and values above
// U+10FFFF are not well formed; nor is an empty text).
inline std::size_t sequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  return sequenceLength(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// The code point of the well-formed sequence of length (from sequenceLength,
// not 0) at p.
inline char32_t decodeSequence(const unsigned char* p, std::size_t length) {
  switch (length) {
    case 1: return p[0];
    case 2: return static_cast<char32_t>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
    case 3: return static_cast<char32_t>(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
    default:
      return static_cast<char32_t>(((p[0] & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) |
                                   (p[3] & 0x3F));
  }
}

// Whether the whole text is well-formed UTF-8 (no surrogates, no overlongs).
bool validUTF8(std::string_view text);

}  // namespace support::unicode
