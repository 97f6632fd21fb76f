// Unicode 17.0 data the paper rules need, and small UTF-8 utilities.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/utf8.h"

namespace support::unicode {

// Decodes the code point at text[pos] and advances pos; invalid bytes decode
// as U+FFFD one byte at a time.
char32_t next(std::string_view text, size_t& pos);
void append(std::string& out, char32_t c);

// The White_Space property.
bool isWhiteSpace(char32_t c);
// White_Space in UTF-8 text, without decoding. Length in bytes (1 to 3) of the
// White_Space character at text[pos], or 0 (also at or past the end).
size_t whiteSpaceAt(std::string_view text, size_t pos = 0);
// Length in bytes of the White_Space character that ends text, or 0.
size_t whiteSpaceBefore(std::string_view text);
// How a byte of UTF-8 text takes part in White_Space. The values are those
// of the generated table behind whiteSpaceByte.
enum class WhiteSpaceByte : unsigned char {
  None = 0,   // never
  Whole = 1,  // a White_Space character by itself
  Lead = 2,   // the first byte of a longer White_Space character
};
WhiteSpaceByte whiteSpaceByte(unsigned char b);
// General category C: Cc, Cf, Cs, Co and Cn (unassigned).
bool isCategoryC(char32_t c);
// Simple lower-case mapping (UnicodeData.txt) and simple case folding
// (CaseFolding.txt statuses C and S) of one code point. Exported for the
// tests, which check the tables code point by code point; code uses lower
// and foldCase.
char32_t toLower(char32_t c);
char32_t fold(char32_t c);

std::string lower(std::string_view text);
std::string foldCase(std::string_view text);

// Removes White_Space characters at both ends.
std::string_view trim(std::string_view text);
bool isBlank(std::string_view text);
// Splits at runs of White_Space, dropping empty pieces.
std::vector<std::string_view> fields(std::string_view text);
// Rewrites text as its fields joined with one space, in place, without
// another allocation.
void collapseInPlace(std::string& text);
// Number of code points.
size_t length(std::string_view text);

}  // namespace support::unicode
