// Character data as the HTML tokenizer reads it: input preprocessing and
// character references, decoded from the source text of a text run or of an
// attribute value.
#pragma once

#include <string>
#include <string_view>

namespace html {

// Where the source text stands; character references are read a little
// differently in attribute values, and U+0000 survives only in the data
// state.
enum class TextState { Data, RCData, AttributeValue };

// Appends to out the characters the tokenizer makes of source, the whole
// text of one run in state: every CR LF pair and every lone CR become one LF,
// each character reference is replaced by its characters (a named one
// without ";" only where the standard accepts that), U+0000 is kept in the
// data state and becomes U+FFFD elsewhere, and in the data state an empty
// end tag "</>" makes no characters. Bytes that are not part of a reference
// are copied as they are, invalid UTF-8 included. Linear in the size of
// source.
void appendDecoded(std::string& out, std::string_view source, TextState state);

// Whether source, the text of a run in state, holds "&" or CR, the
// characters whose reading differs from one HTML reader to another, or in
// the data state "</>", which the HTML library keeps as text; without them,
// decoding only replaces U+0000 outside the data state.
bool needsDecoding(std::string_view source, TextState state);

// Whether text is made only of the HTML white space characters (tab, LF,
// FF, CR and space) and U+0000, which the tree builder drops or replaces
// wherever it tells white space from other text.
bool isHTMLWhiteSpace(std::string_view text);

}  // namespace html
