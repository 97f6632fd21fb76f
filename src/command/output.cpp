#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "command/internal.h"
#include "support/json.h"

namespace command {

bool FileStream::write(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd_, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking descriptor that is full: wait until it takes more.
      // An error or hang-up shows in the next write.
      pollfd ready{fd_, POLLOUT, 0};
      if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return false;
      continue;
    }
    return false;
  }
  return true;
}

Printed output(Stream& w, const support::Value& value) {
  bool written = false;
  support::Status encoded = support::json::writeOutput(
      value, [&w](std::string_view piece) { return w.write(piece); }, written);
  // writeOutput fails only before it hands anything to the stream.
  if (!encoded) return {std::move(encoded), true};
  if (!written) return {support::fail("cannot write output"), false};
  return {};
}

}  // namespace command
