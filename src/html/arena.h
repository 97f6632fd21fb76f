// Memory handed out in a few large blocks and released all at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace html {

// Blocks are taken uninitialised, so pages the arena never hands out are
// never touched. Nothing handed out moves or is released before the arena.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Sets the size of the next block, for a caller that knows roughly how
  // much it will ask for.
  void expect(std::size_t bytes) { nextBlock_ = std::max(bytes, minimumBlock); }
  // Storage for size bytes aligned to align (a power of two, at most that of
  // max_align_t).
  void* allocate(std::size_t size, std::size_t align);
  template <class T>
  T* allocateArray(std::size_t count) {
    static_assert(std::is_trivially_destructible_v<T>);
    if (count == 0) return nullptr;
    return static_cast<T*>(allocate(sizeof(T) * count, alignof(T)));
  }
  // Takes a buffer whose bytes are no longer needed; its storage serves the
  // following requests until it is used up. The buffer stays alive, in
  // place, as long as the arena.
  void adopt(std::string&& buffer);
  // A copy of s in the arena.
  std::string_view keep(std::string_view s);

 private:
  static constexpr std::size_t minimumBlock = std::size_t{1} << 16;
  static constexpr std::size_t maximumBlock = std::size_t{1} << 22;
  std::vector<std::unique_ptr<char[]>> blocks_;
  // A deque never moves its elements when it grows: the characters of a
  // short adopted string live inside the element itself.
  std::deque<std::string> adopted_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t nextBlock_ = minimumBlock;
};

}  // namespace html
