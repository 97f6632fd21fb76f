// The frame of both programs' main: standard descriptors, the argument
// list and the last resort when copying it fails.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "command/command.h"
#include "support/memory.h"

namespace {

// Makes sure descriptors 0, 1 and 2 are open, so that no file or socket
// opened later takes one of them and receives what is meant for standard
// output or standard error. A closed one gets /dev/null opened read-only:
// writes to it fail, as writes to the closed descriptor would have.
bool openStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened;
    do {
      opened = ::open("/dev/null", O_RDONLY);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) return false;
    if (opened != fd) {
      // Not expected (the lowest free descriptor is taken), but keep the
      // promise either way.
      if (::dup2(opened, fd) < 0) return false;
      ::close(opened);
    }
  }
  return true;
}

}  // namespace

namespace command {

int Main(int argc, char** argv, Program program) {
  // Before anything else is opened.
  if (!openStandardDescriptors()) return 1;
  support::memory::keepFreedMemory();
  FileStream out(1);
  FileStream err(2);
  try {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return program(args, out, err);
  } catch (...) {
    // The program reports its own failures; only copying the arguments gets
    // here.
    try {
      (void)output(out, support::Value(support::Map{{"error", support::Value("out of memory")}}));
    } catch (...) {
    }
    return 1;
  }
}

}  // namespace command
