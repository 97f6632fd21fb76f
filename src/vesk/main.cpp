// vesk: the paper service's command-line client.
#include "command/command.h"

int main(int argc, char** argv) { return command::Main(argc, argv, command::Run); }
