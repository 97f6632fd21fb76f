/*
 * Splits one start tag into its attributes, with byte offsets into the text, for the quick fixes
 * to edit by. It is a single forward scan that checks the bounds before each character it reads,
 * so a tag cut off by the end of the text still gives a result.
 */
#include "local/lsp_tags.h"

#include "support/text.h"

namespace local::lsp {

// The names are views into text, which must outlive the Tag. Close is the offset of the ending
// ">", or the text's size when there is none.
Tag readTag(std::string_view text, std::size_t start) {
  const std::size_t n = text.size();
  auto space = [&](std::size_t i) { return support::isHtmlSpace(text[i]); };
  Tag tag;
  std::size_t i = start;
  if (i < n && text[i] == '<') ++i;
  while (i < n && !space(i) && text[i] != '/' && text[i] != '>') ++i;
  for (;;) {
    while (i < n && (space(i) || text[i] == '/')) ++i;
    if (i >= n || text[i] == '>') break;
    const std::size_t nameStart = i++;  // the first character, even "=", is the name's
    while (i < n && !space(i) && text[i] != '=' && text[i] != '>' && text[i] != '/') ++i;
    TagAttribute attribute;
    attribute.name = text.substr(nameStart, i - nameStart);
    attribute.nameStart = nameStart;
    // Without a value, all three stay at the end of the name.
    attribute.valueStart = attribute.valueEnd = attribute.end = i;
    // Looks ahead with j, so that i stays at the name's end when no "=" follows the spaces.
    std::size_t j = i;
    while (j < n && space(j)) ++j;
    if (j < n && text[j] == '=') {
      ++j;
      while (j < n && space(j)) ++j;
      if (j < n && (text[j] == '"' || text[j] == '\'')) {
        const std::size_t close = text.find(text[j], j + 1);
        attribute.valueStart = j + 1;
        // A missing closing quote makes the value run to the end of the text, which also ends the
        // scan.
        attribute.valueEnd = close == std::string_view::npos ? n : close;
        i = close == std::string_view::npos ? n : close + 1;
      } else {
        // A slash belongs to an unquoted value, so href=a/b gives "a/b".
        attribute.valueStart = j;
        while (j < n && !space(j) && text[j] != '>') ++j;
        attribute.valueEnd = j;
        i = j;
      }
      attribute.end = i;
    }
    tag.attributes.push_back(attribute);
  }
  tag.close = i;
  return tag;
}

}  // namespace local::lsp
