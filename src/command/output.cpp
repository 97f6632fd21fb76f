#include <unistd.h>

#include "command/internal.h"
#include "support/json.h"

namespace command {

bool FileStream::write(std::string_view data) {
  ssize_t n = ::write(fd_, data.data(), data.size());
  return n >= 0 && static_cast<std::size_t>(n) == data.size();
}

support::Status output(Stream& w, const support::Value& value) {
  bool written = false;
  support::Status encoded = support::json::writeOutput(
      value, [&w](std::string_view piece) { return w.write(piece); }, written);
  if (!encoded) return encoded;
  if (!written) return support::fail("cannot write output");
  return {};
}

}  // namespace command
