// Pieces of the command package shared between its source files.
#pragma once

#include "command/command.h"

namespace command {

// read, extract and refs (paper_commands.cpp).
support::Result<support::Map> executePaper(client::Client& client, const arguments& args);

}  // namespace command
