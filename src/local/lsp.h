// vesk-local lsp: a language server for paper files over JSON-RPC 2.0 with
// Content-Length framing (the Language Server Protocol, 3.17). It keeps the
// documents the editor opens, publishes each one's problems as diagnostics
// after every change (a large document once the editor pauses), and offers
// quick fixes where a fix is certain. It reads nothing but what the editor
// sends on its input.
#pragma once

#include <cstddef>

#include "frame/frame.h"

namespace local::lsp {

// Where the editor's messages come from.
class Input {
 public:
  virtual ~Input() = default;
  // Reads at most size bytes into data: how many were read, 0 at the end of
  // the input or on an error.
  virtual std::size_t read(char* data, std::size_t size) = 0;
  // Whether something can be read (or the input has ended or failed, which
  // read then tells) within milliseconds.
  virtual bool readable(int milliseconds) = 0;
};

// A file descriptor, such as standard input. A read goes on after
// interrupted calls.
class DescriptorInput : public Input {
 public:
  explicit DescriptorInput(int fd) : fd_(fd) {}
  std::size_t read(char* data, std::size_t size) override;
  bool readable(int milliseconds) override;

 private:
  int fd_;
};

// Serves the editor on in, answering on out, until the exit notification or
// the end of the input. Returns the exit status: 0 after shutdown and exit,
// else 1.
int serve(Input& in, frame::Stream& out);

}  // namespace local::lsp
