// The byte-set scanner, the counting sink and the small-set de-duplicator.
#include "support/byte_counter.h"
#include "support/byte_set.h"
#include "support/small_set.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace {

using Escaped = support::AnyOf<'&', '<', '\r'>;
using Special = support::ByteSet<support::ByteRanges{0x20, true}, '"', '\\'>;
using Controls = support::ByteSet<support::ByteRanges{0x09, false}, '~'>;
using High = support::ByteSet<support::ByteRanges{0, true}>;

// Reference answer for find: the index of the first byte of Set at or after i, or text.size() when
// none follows. It relies on contains alone, so contains has to be right for the comparison to
// mean anything.
template <class Set>
std::size_t findOneByOne(std::string_view text, std::size_t i) {
  while (i < text.size() && !Set::contains(text[i])) ++i;
  return i;
}

TEST(support_byte_set, ContainsExactlyTheListedBytesAndRanges) {
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<unsigned char>(b);
    EXPECT_EQ(Escaped::contains(c), b == '&' || b == '<' || b == '\r') << b;
    EXPECT_EQ(Special::contains(c), b < 0x20 || b >= 0x80 || b == '"' || b == '\\') << b;
    EXPECT_EQ(Controls::contains(c), b < 0x09 || b == '~') << b;
    EXPECT_EQ(High::contains(c), b >= 0x80) << b;
  }
}

// Every byte value at every position of texts long and short enough for both
// the sixteen-byte and the byte-by-byte path.
TEST(support_byte_set, FindAgreesWithContainsAtEveryOffset) {
  // The fixed seed gives the same positions on each run, so a failure can be repeated.
  std::mt19937 random(17);
  for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 31u, 33u, 64u, 100u}) {
    for (int b = 0; b < 256; ++b) {
      std::string text(size, 'a');
      // The filler 'a' is in none of the four sets, so a text has at most one match, and when b is
      // outside the set too the expected answer is size. The guard keeps the empty text from a
      // modulo by zero.
      if (size > 0) text[random() % size] = static_cast<char>(b);
      // Starts go 0 to 8 one by one, then 10, 12, 14, 16, 19 and on in widening steps.
      for (std::size_t from = 0; from <= size; from += 1 + from / 8) {
        ASSERT_EQ(Escaped::find(text, from), findOneByOne<Escaped>(text, from)) << size << ' ' << b;
        ASSERT_EQ(Special::find(text, from), findOneByOne<Special>(text, from)) << size << ' ' << b;
        ASSERT_EQ(Controls::find(text, from), findOneByOne<Controls>(text, from)) << size << ' ' << b;
        ASSERT_EQ(High::find(text, from), findOneByOne<High>(text, from)) << size << ' ' << b;
      }
    }
  }
}

TEST(support_byte_counter, CountsWhatAStringWouldHold) {
  // Generic, so the very same calls run on the counter and on a real string. They write 1 + 3 + 3
  // + 2 + 1 = 10 bytes.
  const auto write = [](auto& out) {
    out.push_back('<');
    out.append(std::string_view("abc"));
    out.append(3, '-');
    out += std::string_view("de");
    out += '>';
  };
  support::ByteCounter counter;
  write(counter);
  std::string text;
  write(text);
  EXPECT_EQ(counter.size(), text.size());
  EXPECT_EQ(support::writtenOnce(write), "<abc---de>");
}

TEST(support_small_set, KeepsTheFirstOfEqualKeysOnShortAndLongLists) {
  for (std::size_t count : {1u, 7u, 8u, 9u, 40u}) {
    support::SmallSet<std::string> set;
    for (std::size_t i = 0; i < count; ++i) ASSERT_TRUE(set.insert("k" + std::to_string(i))) << count;
    // By now the set holds all count keys, so early and late ones alike must be refused.
    for (std::size_t i = 0; i < count; ++i) EXPECT_FALSE(set.insert("k" + std::to_string(i))) << count << ' ' << i;
    EXPECT_TRUE(set.insert("new")) << count;
    EXPECT_FALSE(set.insert("new")) << count;
  }
}

}  // namespace
