#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "frame/frame.h"
#include "support/json.h"

namespace frame {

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

namespace {

// The exit status after a result object was printed: 1 when it holds the
// boolean false under "valid", else 0.
int resultStatus(const support::Value& result) {
  if (const auto* map = result.as<support::Map>()) {
    auto it = map->find("valid");
    if (it != map->end()) {
      const bool* valid = it->second.as<bool>();
      if (valid != nullptr && !*valid) return 1;
    }
  } else if (const auto* answer = result.as<support::Decoded>()) {
    const std::optional<support::Decoded> valid = answer->member("valid");
    if (valid && valid->kind() == support::Decoded::Kind::False) return 1;
  }
  return 0;
}

}  // namespace

int printError(Stream& out, const std::string& message) {
  (void)output(out, support::Value(support::Map{{"error", support::Value(message)}}));
  return 1;
}

int printResult(Stream& out, support::Value&& result) {
  const support::Value printed(std::move(result));
  if (Printed written = output(out, printed); !written.ok()) {
    // A result refused before any of it was written (too long to print)
    // leaves room for the error object.
    if (written.refusedBeforeWriting) return printError(out, written.status.error());
    return 1;
  }
  return resultStatus(printed);
}

}  // namespace frame
