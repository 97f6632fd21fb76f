#include "support/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "support/memory.h"
#include "support/service.h"

namespace support {
namespace {

constexpr const char* openMessage = "cannot open input file; verify path, permissions, and symlinks";
constexpr const char* notRegularMessage = "input must be a regular file, not a symlink";
constexpr const char* privateMessage =
    "credential file must belong to this user and have private permissions (chmod 600)";
constexpr const char* tooLargeMessage = "input exceeds the 32 MiB limit";
constexpr const char* readMessage = "cannot read input file";

// Closes a descriptor on every way out of the function that opened it.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Everything left to read from fd, expected to be about `expected` bytes.
// One byte beyond the limit tells an input that is too large (or a file that
// grew since fstat). A descriptor without data yet is waited for.
Result<std::string> readToEnd(int fd, std::size_t expected) {
  const std::size_t most = static_cast<std::size_t>(sizeLimit) + 1;
  std::string bytes;
  // Storage for the whole file at once, backed by huge pages where the
  // kernel offers them before anything touches it.
  const auto grow = [&bytes](std::size_t size) {
    bytes.reserve(size);
    memory::preferHugePages(bytes);
    bytes.resize(size);
  };
  grow(std::min(most, expected + 1));
  std::size_t length = 0;
  while (length < most) {
    if (length == bytes.size()) grow(std::min(most, bytes.size() * 2));
    ssize_t n = ::read(fd, bytes.data() + length, bytes.size() - length);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return fail(readMessage);
        continue;
      }
      return fail(readMessage);
    }
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  if (length >= most) return fail(tooLargeMessage);
  bytes.resize(length);
  return bytes;
}

}  // namespace

Result<std::string> LocalBytes(const std::string& path, FileUse use) {
  if (path.find('\0') != std::string::npos) return fail(openMessage);
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return fail(openMessage);

  struct stat status;
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return fail(notRegularMessage);
  if (use == FileUse::Credential && (status.st_uid != ::getuid() || (status.st_mode & 077) != 0)) {
    return fail(privateMessage);
  }
  if (status.st_size > sizeLimit) return fail(tooLargeMessage);
  return readToEnd(fd.get(), static_cast<std::size_t>(status.st_size));
}

Result<std::string> StandardInputBytes() { return readToEnd(0, 0); }

}  // namespace support
