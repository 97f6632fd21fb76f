// vesk-local: vesk's paper commands on a local file, offline.
#include "local/local.h"

int main(int argc, char** argv) { return command::Main(argc, argv, local::Run); }
