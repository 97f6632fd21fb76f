#include <string>
#include <vector>

#include "command/command.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  command::FileStream out(1);
  command::FileStream err(2);
  return command::Run(args, out, err);
}
