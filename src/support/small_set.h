// A set for the few keys of one tag or element: a linear search while it is
// small, a hash set once it grows, so that the cost stays linear in the
// number of keys however many there are.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <unordered_set>
#include <utility>

namespace support {

template <class T, class Hash = std::hash<T>, class Equal = std::equal_to<T>>
class SmallSet {
 public:
  // Keys kept in place before the hash set takes over.
  static constexpr std::size_t linearKeys = 8;

  // Adds key; false when an equal key was already present.
  bool insert(T key) {
    if (size_ < linearKeys) {
      if (std::any_of(small_.begin(), small_.begin() + size_,
                      [&](const T& k) { return Equal()(k, key); })) {
        return false;
      }
      small_[size_++] = std::move(key);
      return true;
    }
    if (size_ == linearKeys) {
      for (T& k : small_) large_.insert(std::move(k));
      ++size_;
    }
    return large_.insert(std::move(key)).second;
  }

 private:
  std::array<T, linearKeys> small_{};
  std::size_t size_ = 0;  // past linearKeys once the hash set holds the keys
  std::unordered_set<T, Hash, Equal> large_;
};

}  // namespace support
