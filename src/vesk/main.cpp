#include <string>
#include <vector>

#include "command/command.h"

int main(int argc, char** argv) {
  command::FileStream out(1);
  command::FileStream err(2);
  try {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return command::Run(args, out, err);
  } catch (...) {
    // Run reports its own failures; only copying the arguments gets here.
    try {
      (void)command::output(out, support::Value(support::Map{{"error", support::Value("out of memory")}}));
    } catch (...) {
    }
    return 1;
  }
}
