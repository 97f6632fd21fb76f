// A stream that collects what is written, standing in for standard output and
// standard error in tests and fuzz harnesses.
#pragma once

#include <string>
#include <string_view>

#include "frame/frame.h"

namespace testutil {

class StringStream : public frame::Stream {
 public:
  // Appends data; reports a failed write while failing is set.
  bool write(std::string_view data) override {
    text += data;
    return !failing;
  }
  std::string text;
  bool failing = false;
};

}  // namespace testutil
