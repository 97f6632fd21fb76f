// vesk-local lsp: a language server for paper files over JSON-RPC 2.0 with
// Content-Length framing (the Language Server Protocol, 3.17). It keeps the
// documents the editor opens, publishes each one's problems as diagnostics
// after every change (a large document once the editor pauses), and offers
// quick fixes where a fix is certain. It reads nothing but what the editor
// sends on its input.
#pragma once

#include "frame/frame.h"

namespace local::lsp {

// Serves the editor on descriptor in, answering on out, until the exit
// notification or the end of the input. Returns the exit status: 0 after
// shutdown and exit, else 1.
int serve(int in, frame::Stream& out);

}  // namespace local::lsp
