// vesk: the paper service's command-line client.
#include "command/command.h"

int main(int argc, char** argv) { return frame::Main(argc, argv, command::program); }
