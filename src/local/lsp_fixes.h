// The quick fixes of the language server: for a problem whose fix is
// certain, the one edit of the document that makes it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "local/lsp_verdict.h"

namespace local::lsp {

// Replace the bytes [start, end) of the text with newText.
struct Fix {
  std::string title;
  std::size_t start = 0;
  std::size_t end = 0;
  std::string newText;
};

// The fix of problem in text, the document it was found in; nothing when
// the problem has no certain fix: a /vesk/NAME link loses its prefix, an
// image without alt gets an empty alt="" to fill, an unsupported attribute
// is removed. A pinned digest that does not match its target's name has
// none (it needs the published file).
std::optional<Fix> fixOf(const Problem& problem, std::string_view text);

}  // namespace local::lsp
