// A sink that counts the bytes written to it instead of keeping them, for
// writers that run twice: once to size their output, once to write it into
// storage allocated once, so the two runs cannot disagree.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/memory.h"

namespace support {

// Takes what a std::string output takes (push_back, append, +=).
class ByteCounter {
 public:
  void push_back(char) { ++size_; }
  void append(std::string_view s) { size_ += s.size(); }
  void append(std::size_t n, char) { size_ += n; }
  ByteCounter& operator+=(std::string_view s) {
    size_ += s.size();
    return *this;
  }
  ByteCounter& operator+=(char) {
    ++size_;
    return *this;
  }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_ = 0;
};

// Runs write(out) once with a ByteCounter and once into a string of the
// counted size, which it returns.
template <class Write>
std::string writtenOnce(const Write& write) {
  ByteCounter counter;
  write(counter);
  std::string out;
  out.reserve(counter.size());
  memory::preferHugePages(out);
  write(out);
  return out;
}

}  // namespace support
