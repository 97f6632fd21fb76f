// An editor's messages held in memory, standing in for the language server's
// standard input in fuzz harnesses and tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "local/lsp.h"

namespace testutil {

class BytesInput : public local::lsp::Input {
 public:
  explicit BytesInput(std::string_view bytes) : rest_(bytes) {}

  std::size_t read(char* data, std::size_t size) override {
    const std::size_t n = std::min(size, rest_.size());
    std::copy_n(rest_.data(), n, data);
    rest_.remove_prefix(n);
    return n;
  }

  // Nothing arrives later than the bytes given: whatever is left can be read
  // at once, and once they are all read nothing is pending, so the server
  // never waits for a pause.
  bool readable(int) override { return !rest_.empty(); }

 private:
  std::string_view rest_;
};

}  // namespace testutil
