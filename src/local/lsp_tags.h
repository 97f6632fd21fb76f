// Reading one tag of a paper's source the way the HTML tokenizer reads it, to
// find the bytes an attribute or a whole tag spans.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace local::lsp {

// One attribute of a tag as byte offsets into the whole text: the name, and
// the value without its quotes (valueStart == valueEnd when it has none);
// end is just past the closing quote or the value.
struct TagAttribute {
  std::string_view name;
  std::size_t nameStart = 0;
  std::size_t valueStart = 0;
  std::size_t valueEnd = 0;
  std::size_t end = 0;
};

// A start tag at text[start] ('<'): its attributes in source order, and
// close, the offset of the '>' that ends it (text.size() when it is not
// closed). After the tag name, white space and "/" separate attributes; a
// name is at least one character (even "=", a quote or "<") and runs on to
// white space, "=", ">" or "/"; a value is quoted, or runs to white space or
// ">".
struct Tag {
  std::vector<TagAttribute> attributes;
  std::size_t close = 0;
};
Tag readTag(std::string_view text, std::size_t start);

}  // namespace local::lsp
