// vesk-local: vesk's paper commands on a local file, offline.
#include "local/local.h"

int main(int argc, char** argv) { return frame::Main(argc, argv, local::program); }
