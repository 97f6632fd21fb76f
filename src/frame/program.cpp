// A program's run, the same for every program: the command line with its
// usage errors, help and version, the answer as one JSON object, and the last
// resort; and main's frame: standard descriptors, the argument list.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "frame/frame.h"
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

namespace frame {
namespace {

constexpr std::string_view version = VESK_VERSION;

// printError for a failure that escaped as an exception: the status is 1
// even when printing throws too.
int printLastError(Stream& out, const std::string& message) noexcept {
  try {
    return printError(out, message);
  } catch (...) {
    return 1;
  }
}

int run(const Program& program, const std::vector<std::string>& args, Stream& stdoutStream, Stream& stderrStream) {
  auto parsed = parse(args, program.grammar);
  if (!parsed) {
    stderrStream.write(parsed.error() + "\nUse " + std::string(program.name) + " --help for usage.\n");
    return 2;
  }
  if (parsed->help) {
    stdoutStream.write(program.help);
    return 0;
  }
  if (parsed->version) {
    stdoutStream.write(std::string(program.name) + " " + std::string(version) + "\n");
    return 0;
  }
  auto result = program.execute(*parsed, stdoutStream);
  if (!result) return printError(stdoutStream, result.error());
  if (Text* text = std::get_if<Text>(&*result)) {
    if (!text->bytes.empty() && !stdoutStream.write(text->bytes)) return 1;
    return text->status;
  }
  if (const Done* done = std::get_if<Done>(&*result)) return done->status;
  return printResult(stdoutStream, std::move(std::get<support::Value>(*result)));
}

}  // namespace

int Run(const Program& program, const std::vector<std::string>& args, Stream& stdoutStream,
        Stream& stderrStream) {
  try {
    return run(program, args, stdoutStream, stderrStream);
  } catch (const std::bad_alloc&) {
    return printLastError(stdoutStream, "out of memory");
  } catch (...) {
    return printLastError(stdoutStream, "internal error");
  }
}

int Main(int argc, char** argv, const Program& program) {
  // Before anything else is opened.
  if (!openStandardDescriptors()) return 1;
  support::memory::keepFreedMemory();
  FileStream out(1);
  FileStream err(2);
  try {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return Run(program, args, out, err);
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

}  // namespace frame
