// placeholder until implemented
#include "command/internal.h"

namespace command {
support::Result<support::Map> executePaper(client::Client&, const arguments&) {
  return support::fail("not implemented");
}
}  // namespace command
