// Byte-string primitives: ASCII character classes, case folding, and
// membership in word lists and tables.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace support {

// ASCII character classes. Every byte of 0x80 and above is in none of them.
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isLowerHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }
constexpr bool isHexDigit(char c) { return isLowerHex(c) || (c >= 'A' && c <= 'F'); }
// The value, 0 to 15, of the hexadecimal digit c in either case; -1 when c
// is no hexadecimal digit.
constexpr int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
constexpr bool isAsciiAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// The URL-safe alphabet of tokens and session IDs: A to Z, a to z, 0 to 9,
// '-' and '_'.
constexpr bool isUrlSafe(char c) { return isAsciiAlpha(c) || isDigit(c) || c == '-' || c == '_'; }
// HTML's ASCII white space inside tags and doctypes: tab, line feed, form
// feed, carriage return and space.
constexpr bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// How byte i of text takes part in ending a line: LF and a lone CR end one;
// the CR of a CR LF pair does not, its LF does. Every line and column the
// programs show is counted so.
enum class LineBreak { None, Ends, FirstOfPair };
constexpr LineBreak lineBreakAt(std::string_view text, std::size_t i) {
  if (text[i] == '\n') return LineBreak::Ends;
  if (text[i] != '\r') return LineBreak::None;
  return i + 1 < text.size() && text[i + 1] == '\n' ? LineBreak::FirstOfPair : LineBreak::Ends;
}

// c with A to Z mapped to a to z; every other byte unchanged.
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// text with A to Z mapped to a to z; every other byte, UTF-8 included,
// unchanged.
std::string asciiLower(std::string_view text);

// Whether a and b are equal once A to Z are mapped to a to z.
bool equalsIgnoreASCIICase(std::string_view a, std::string_view b);
// Whether text starts with prefix once A to Z are mapped to a to z.
inline bool startsWithIgnoreASCIICase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoreASCIICase(text.substr(0, prefix.size()), prefix);
}

// Whether word is one of the words of list, a string of words separated by
// single spaces. Exact comparison; an empty word matches only an empty list
// entry.
bool inWordList(std::string_view list, std::string_view word);

// Whether s is an entry of table, an array of strings in any order.
template <class Table>
bool inTable(const Table& table, std::string_view s) {
  return std::find(std::begin(table), std::end(table), s) != std::end(table);
}

// The name of a table row: its member `name`.
struct RowName {
  template <class Row>
  constexpr std::string_view operator()(const Row& row) const { return row.name; }
};

// The first row of table whose name, as nameOf gives it, equals name; nullptr
// when there is none.
template <class Table, class NameOf = RowName>
constexpr auto findByName(const Table& table, std::string_view name, NameOf nameOf = {})
    -> decltype(&*std::begin(table)) {
  for (const auto& row : table) {
    if (nameOf(row) == name) return &row;
  }
  return nullptr;
}

// Whether s is an entry of table, an array of strings in ascending order.
template <class Table>
bool inSortedTable(const Table& table, std::string_view s) {
  return std::binary_search(std::begin(table), std::end(table), s);
}

}  // namespace support
