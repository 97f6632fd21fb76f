// Whole-file writes: a new file that must not exist, and an atomic
// replacement through a temporary file and a rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "support/digest.h"
#include "support/files.h"
#include "support/random.h"

namespace support {
namespace {

constexpr const char* existsMessage = "output file already exists";
constexpr const char* createMessage = "cannot create output file";
constexpr const char* writeMessage = "cannot write output file";
constexpr const char* notRegularMessage = "output must be a regular file, not a symlink";

constexpr mode_t newFileMode = 0644;

// Writes all of bytes to fd, going on after short writes and interrupted
// calls.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Writes bytes to the file open as fd, flushes them to the disk and closes
// it; false when any of this fails (fd is closed either way).
bool finish(int fd, std::string_view bytes) {
  bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  return ok;
}

// The folder path lies in: "." for a bare name.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Flushes a folder's entries (a rename in it) to the disk; a folder that
// cannot be opened or flushed is left as it is.
void syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

Status CreateNewFile(const std::string& path, std::string_view bytes) {
  // O_EXCL with O_CREAT also fails on a symbolic link, wherever it points.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newFileMode);
  if (fd < 0) return fail(errno == EEXIST ? existsMessage : createMessage);
  if (!finish(fd, bytes)) {
    ::unlink(path.c_str());
    return fail(writeMessage);
  }
  return Status();
}

Status ReplaceFile(const std::string& path, std::string_view bytes) {
  struct stat existing {};
  bool exists = false;
  if (::lstat(path.c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode)) return fail(notRegularMessage);
    exists = true;
  } else if (errno != ENOENT) {
    return fail(createMessage);
  }
  const std::string folder = folderOf(path);
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A hidden name beside the target, unique by its random part; O_EXCL makes
  // sure that nothing else's file is taken over.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    unsigned char random[8];
    if (!randomBytes(random, sizeof random)) return fail(createMessage);
    temporary = folder + "/." + name + "." + hexLower(std::string_view(reinterpret_cast<const char*>(random), sizeof random)) + ".tmp";
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newFileMode);
    if (fd < 0 && errno != EEXIST) return fail(createMessage);
  }
  if (fd < 0) return fail(createMessage);
  if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return fail(createMessage);
  }
  if (!finish(fd, bytes) || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return fail(writeMessage);
  }
  syncFolder(folder);
  return Status();
}

}  // namespace support
