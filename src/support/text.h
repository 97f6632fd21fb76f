// Small byte-string helpers: ASCII case folding and word lists.
#pragma once

#include <string>
#include <string_view>

namespace support {

// c with A to Z mapped to a to z; every other byte unchanged.
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// text with A to Z mapped to a to z; every other byte, UTF-8 included,
// unchanged.
std::string asciiLower(std::string_view text);

// Whether a and b are equal once A to Z are mapped to a to z.
bool equalsIgnoreASCIICase(std::string_view a, std::string_view b);

// Whether word is one of the words of list, a string of words separated by
// single spaces. Exact comparison; an empty word matches only an empty list
// entry.
bool listed(std::string_view list, std::string_view word);

}  // namespace support
