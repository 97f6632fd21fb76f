#include "html/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool alignedTo(const void* p, std::size_t align) { return reinterpret_cast<std::uintptr_t>(p) % align == 0; }

TEST(html_arena, AllocationsAreAlignedAndDoNotOverlap) {
  html::Arena arena;
  std::vector<std::pair<char*, std::size_t>> given;
  for (std::size_t i = 0; i < 200; ++i) {
    const std::size_t align = std::size_t{1} << (i % 5);  // 1 to 16
    const std::size_t size = 1 + i % 13;
    auto* p = static_cast<char*>(arena.allocate(size, align));
    ASSERT_TRUE(alignedTo(p, align)) << i;
    std::memset(p, static_cast<int>(i), size);
    given.emplace_back(p, size);
  }
  for (std::size_t i = 0; i < given.size(); ++i) {
    for (std::size_t k = 0; k < given[i].second; ++k) {
      ASSERT_EQ(given[i].first[k], static_cast<char>(i)) << i;
    }
  }
  auto* doubles = arena.allocateArray<double>(3);
  EXPECT_TRUE(alignedTo(doubles, alignof(double)));
  EXPECT_EQ(arena.allocateArray<double>(0), nullptr);
}

TEST(html_arena, GrowsBeyondOneBlockAndServesLargeRequests) {
  html::Arena arena;
  // Far more than the first block, in small pieces and in one piece larger
  // than any planned block: every piece stays intact.
  std::vector<std::string_view> kept;
  for (std::size_t i = 0; i < 20000; ++i) kept.push_back(arena.keep("piece " + std::to_string(i)));
  const std::string large(std::size_t{9} << 20, 'x');
  const std::string_view big = arena.keep(large);
  for (std::size_t i = 0; i < 20000; ++i) ASSERT_EQ(kept[i], "piece " + std::to_string(i));
  EXPECT_EQ(big, large);
  EXPECT_NE(big.data(), large.data());
  EXPECT_EQ(arena.keep("").size(), 0u);
  EXPECT_NE(arena.keep("").data(), nullptr);
}

TEST(html_arena, AdoptedBuffersServeRequestsAndStayInPlace) {
  html::Arena arena;
  // Short buffers keep their characters inside the string object itself: the
  // storage of the first must stay where it is when the second is adopted.
  std::string first = "abcdefgh";
  arena.adopt(std::move(first));
  const std::string_view a = arena.keep("ABCD");
  std::string second = "ijklmnop";
  arena.adopt(std::move(second));
  const std::string_view b = arena.keep("EFGH");
  std::string third(100, 'q');
  const char* thirdData = third.data();
  arena.adopt(std::move(third));
  const std::string_view c = arena.keep("IJKL");
  EXPECT_EQ(c.data(), thirdData);  // a long buffer is used where it is
  // Later requests may reuse freed memory: none of it may be the storage of a
  // view handed out before.
  std::vector<std::string> churn;
  for (int i = 0; i < 64; ++i) churn.emplace_back(8, static_cast<char>('0' + i % 10));
  EXPECT_EQ(a, "ABCD");
  EXPECT_EQ(b, "EFGH");
  EXPECT_EQ(c, "IJKL");
  // An empty buffer is not adopted.
  arena.adopt(std::string());
  EXPECT_EQ(arena.keep("MNOP"), "MNOP");
}

}  // namespace
