// Sixteen bytes at a time over UTF-8 text: the SSE2 form of whiteSpaceByte,
// shared by the collapsing in unicode.cpp and the Markdown renderer.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstddef>
#include <type_traits>

namespace support::unicode {

// Bit i set when whiteSpaceByte is not None for byte i of v: '\t' to '\r', ' ',
// 0xC2 and 0xE1 to 0xE3. The unicode tests hold it to the generated table.
inline unsigned whiteSpaceByteMask(__m128i v) {
  const __m128i tab = _mm_sub_epi8(v, _mm_set1_epi8(0x09));  // 0x09..0x0D become 0..4
  const __m128i lead = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(0xE1)));  // 0xE1..0xE3: 0..2
  const __m128i hit = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(tab, _mm_set1_epi8(4)), tab),
                   _mm_cmpeq_epi8(_mm_min_epu8(lead, _mm_set1_epi8(2)), lead)),
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x20)),
                   _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xC2)))));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

// The block part of a scan for the first byte at or after pos that a
// whitespace-collapsing copy must look at: one whose whiteSpaceByte is not
// None, except a space before a byte whose whiteSpaceByte is None, or one
// that Extra (a support::ByteSet, or void for none) holds. Sixteen bytes at
// a time while a block lies below last and the byte after it below size;
// answers the stop, or the position after the last block, from which the
// caller's byte-at-a-time loop, which stops at the same bytes, goes on.
template <class Extra = void>
inline std::size_t skipToSpaceStop(const char* s, std::size_t pos, std::size_t last, std::size_t size) {
  for (; pos + 16 <= last && pos + 17 <= size; pos += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + pos));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + pos + 1));
    const unsigned spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
    unsigned stops = whiteSpaceByteMask(v) & ~(spaces & ~whiteSpaceByteMask(next));
    if constexpr (!std::is_void_v<Extra>) stops |= Extra::mask(v);
    if (stops != 0) return pos + static_cast<std::size_t>(__builtin_ctz(stops));
  }
  return pos;
}

}  // namespace support::unicode
#endif
