// Sets of byte values and the search for the first byte of a text in one,
// sixteen bytes at a time where SSE2 is available.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace support {

// The ranges a ByteSet holds besides its listed bytes.
struct ByteRanges {
  unsigned char below = 0;  // every byte below this value
  bool nonAscii = false;    // every byte from 0x80
};

// The bytes listed, and those of Ranges:
//   using Escaped = AnyOf<'&', '<'>;
//   size_t i = Escaped::find(text, 0);
template <ByteRanges Ranges, char... Listed>
class ByteSet {
 public:
  static constexpr bool contains(unsigned char c) { return table_[c]; }
  static constexpr bool contains(char c) { return table_[static_cast<unsigned char>(c)]; }

#if defined(__SSE2__)
  // Bit i set when byte i of v is in the set.
  static unsigned mask(__m128i v) {
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(Listed)))), ...);
    if constexpr (Ranges.below > 0 && Ranges.below <= 0x80 && Ranges.nonAscii) {
      // As signed bytes, 0x80 and above are negative: one comparison takes both ranges.
      hit = _mm_or_si128(hit, _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(Ranges.below))));
    } else {
      if constexpr (Ranges.below > 0) {
        const __m128i last = _mm_set1_epi8(static_cast<char>(Ranges.below - 1));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_min_epu8(v, last), v));
      }
      // The mask is made of each byte's top bit, which is set in every byte from 0x80.
      if constexpr (Ranges.nonAscii) hit = _mm_or_si128(hit, v);
    }
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  }
#endif

  // Index of the first byte of text at or after i that is in the set, or
  // text's size.
  static std::size_t find(std::string_view text, std::size_t i) {
#if defined(__SSE2__)
    for (; i + 16 <= text.size(); i += 16) {
      const unsigned m = mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i)));
      if (m != 0) return i + static_cast<std::size_t>(__builtin_ctz(m));
    }
#endif
    while (i < text.size() && !contains(text[i])) ++i;
    return i;
  }

 private:
  static constexpr std::array<bool, 256> table_ = [] {
    std::array<bool, 256> t{};
    for (std::size_t c = 0; c < 256; ++c) t[c] = c < Ranges.below || (Ranges.nonAscii && c >= 0x80);
    ((t[static_cast<unsigned char>(Listed)] = true), ...);
    return t;
  }();
};

// Just the listed bytes.
template <char... Listed>
using AnyOf = ByteSet<ByteRanges{}, Listed...>;

}  // namespace support
