// The scan shared by the JSON writer and reader: the next byte of a string
// that is not plain printable ASCII.
#pragma once

#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace support::json {

// Whether c is written as something other than itself, or starts a UTF-8
// sequence that must be checked: controls, '"', '\\' and bytes from 0x80.
inline bool special(unsigned char c) { return c < 0x20 || c >= 0x80 || c == '"' || c == '\\'; }

// Index of the first byte at or after i for which special holds, or the size.
inline std::size_t nextSpecial(std::string_view s, std::size_t i) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  for (; i + 16 <= s.size(); i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    // A signed comparison: bytes from 0x80 are negative, so below 0x20 too.
    __m128i hit = _mm_or_si128(_mm_cmplt_epi8(v, space),
                               _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
    int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  while (i < s.size() && !special(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

}  // namespace support::json
