// Sixteen bytes at a time over UTF-8 text: the SSE2 form of whiteSpaceByte,
// shared by the collapsing in unicode.cpp and the Markdown renderer.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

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

}  // namespace support::unicode
#endif
