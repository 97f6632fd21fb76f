#include "support/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <utility>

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
constexpr const char* deepMessage = "directories nest deeper than 32 levels";
constexpr const char* manyMessage = "directory holds more than 10000 files to check";

// What a paper's path is when it is neither a regular file nor a named pipe.
struct KindMessage {
  mode_t kind;
  const char* message;
};
constexpr KindMessage kindMessages[] = {
    {S_IFDIR, "input is a directory, not a file"},
    {S_IFCHR, "input is a device, not a file"},
    {S_IFBLK, "input is a device, not a file"},
    {S_IFSOCK, "input is a socket, not a file"},
};

const char* notRegular(const struct stat& status, FileUse use) {
  if (use != FileUse::Paper) return notRegularMessage;
  for (const KindMessage& row : kindMessages) {
    if ((status.st_mode & S_IFMT) == row.kind) return row.message;
  }
  return notRegularMessage;
}

// Whether path is a process's link to one of its descriptors, as a shell's
// process substitution names a pipe: /dev/fd/N or /proc/self/fd/N.
bool isDescriptorLink(std::string_view path) {
  for (std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
    if (!path.starts_with(prefix)) continue;
    std::string_view number = path.substr(prefix.size());
    return !number.empty() && number.size() <= 9 &&
           std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  return false;
}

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
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Everything left to read from fd, expected to be about `expected` bytes.
// One byte beyond the limit tells an input that is too large (or a file that
// grew since fstat). A descriptor without data yet is waited for; a named
// pipe is waited on before each read, as a read of one that no writer has
// opened yet would answer its end at once.
Result<std::string> readToEnd(int fd, std::size_t expected, bool pipe = false) {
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
    if (pipe) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, -1) < 0) {
        if (errno == EINTR) continue;
        return fail(readMessage);
      }
    }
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
  bool throughLink = false;
  if (fd.get() < 0 && errno == ELOOP && use == FileUse::Paper && isDescriptorLink(path)) {
    fd.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    throughLink = true;
  }
  struct stat status;
  if (fd.get() < 0) {
    // A socket cannot be opened at all; a paper's refusal still names it.
    const bool socket = use == FileUse::Paper && errno == ENXIO && ::lstat(path.c_str(), &status) == 0 &&
                        S_ISSOCK(status.st_mode);
    return fail(socket ? notRegular(status, use) : openMessage);
  }
  if (::fstat(fd.get(), &status) != 0) return fail(notRegularMessage);
  const bool pipe = use == FileUse::Paper && S_ISFIFO(status.st_mode);
  // Through a descriptor link only a pipe is read: any other link stays refused.
  if (throughLink && !pipe) return fail(openMessage);
  if (!S_ISREG(status.st_mode) && !pipe) return fail(notRegular(status, use));
  if (use == FileUse::Credential && (status.st_uid != ::getuid() || (status.st_mode & 077) != 0)) {
    return fail(privateMessage);
  }
  if (pipe) return readToEnd(fd.get(), 0, true);
  if (status.st_size > sizeLimit) return fail(tooLargeMessage);
  return readToEnd(fd.get(), static_cast<std::size_t>(status.st_size));
}

bool IsDirectory(const std::string& path) {
  struct stat status;
  return path.find('\0') == std::string::npos && ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

namespace {

// A directory stream that is closed on every way out.
class Directory {
 public:
  explicit Directory(int fd) : stream_(fd >= 0 ? ::fdopendir(fd) : nullptr) {
    if (fd >= 0 && stream_ == nullptr) ::close(fd);
  }
  ~Directory() {
    if (stream_ != nullptr) ::closedir(stream_);
  }
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  DIR* get() const { return stream_; }

 private:
  DIR* stream_;
};

// Adds the matching files of the open directory fd (named path), and of the
// directories below it, to found. depth is the directory's own depth below
// the first one; a directory below listingDepth is refused before it is
// opened.
Status listUnder(int fd, const std::string& path, std::string_view suffix, std::size_t depth,
                 std::vector<std::string>& found) {
  Directory directory(fd);
  if (directory.get() == nullptr) return fail(openMessage);
  const int own = ::dirfd(directory.get());
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(directory.get());
    if (entry == nullptr) {
      if (errno != 0) return fail(readMessage);
      return Status();
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat status;
      if (::fstatat(own, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    std::string child = path.ends_with('/') ? path + std::string(name) : path + "/" + std::string(name);
    if (type == DT_REG && name.size() > suffix.size() && name.ends_with(suffix)) {
      if (found.size() == listingFiles) return fail(manyMessage);
      found.push_back(std::move(child));
    } else if (type == DT_DIR) {
      if (depth + 1 > listingDepth) return fail(deepMessage);
      const int below = ::openat(own, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (below < 0) return fail(openMessage);
      if (Status listed = listUnder(below, child, suffix, depth + 1, found); !listed) return listed;
    }
  }
}

}  // namespace

Result<std::vector<std::string>> FilesUnder(const std::string& directory, std::string_view suffix) {
  if (directory.find('\0') != std::string::npos) return fail(openMessage);
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(openMessage);
  std::vector<std::string> found;
  if (Status listed = listUnder(fd, directory, suffix, 0, found); !listed) return std::move(listed).takeError();
  std::sort(found.begin(), found.end());
  return found;
}

Result<std::string> StandardInputBytes() { return readToEnd(0, 0); }

}  // namespace support
