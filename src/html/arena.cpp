#include "html/arena.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "support/memory.h"

namespace html {

namespace memory = support::memory;

void* Arena::allocate(std::size_t size, std::size_t align) {
  std::size_t pad = (align - reinterpret_cast<std::uintptr_t>(next_) % align) % align;
  if (next_ == nullptr || size + pad > left_) {
    // A request larger than the planned block gets a block of its own size.
    std::size_t block = std::max(size + align, nextBlock_);
    blocks_.push_back(std::unique_ptr<char[]>(new char[block]));
    next_ = blocks_.back().get();
    // A block planned for a whole large tree is filled right away.
    memory::preferHugePages(next_, block);
    left_ = block;
    // Later blocks grow with the arena, up to a few MiB each.
    nextBlock_ = std::clamp(nextBlock_ * 2, minimumBlock, maximumBlock);
    pad = (align - reinterpret_cast<std::uintptr_t>(next_) % align) % align;
  }
  char* p = next_ + pad;
  next_ = p + size;
  left_ -= size + pad;
  return p;
}

void Arena::adopt(std::string&& buffer) {
  if (buffer.empty()) return;
  adopted_.push_back(std::move(buffer));
  next_ = adopted_.back().data();
  left_ = adopted_.back().size();
}

std::string_view Arena::keep(std::string_view s) {
  // Views of nothing still point somewhere, as an empty string's data does.
  if (s.empty()) return std::string_view("", 0);
  char* p = static_cast<char*>(allocate(s.size(), 1));
  std::memcpy(p, s.data(), s.size());
  return {p, s.size()};
}

}  // namespace html
