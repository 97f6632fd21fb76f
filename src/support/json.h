// JSON text for values: the indented writer of result objects and a strict
// iterative reader of our own.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/byte_set.h"
#include "support/result.h"
#include "support/value.h"

namespace support::json {

// The bytes of a string's text that do not stand for themselves: controls,
// '"', '\\' and every byte from 0x80 (where a UTF-8 sequence must be checked).
using StringSpecial = ByteSet<ByteRanges{0x20, true}, '"', '\\'>;

// Deepest nesting of arrays and objects the reader accepts.
inline constexpr int maxDepth = 10000;

// The indented form of a value: two spaces per level, map keys in byte order
// (a decoded object's too), records in declared order, no HTML escaping,
// invalid UTF-8 replaced by U+FFFD, and one final line feed. In strings, '"'
// and '\\' are escaped with a backslash, as are the controls with short
// escapes (\b \f \n \r \t); the other controls, U+2028 and U+2029 are
// written as \u00XX, \u2028 and \u2029. Numbers: a Number and a decoded
// number as their text; an integer in decimal; a double as the shortest
// text that reads back to it, laid out as ECMAScript's number-to-string does
// (plain decimal for 0 and for magnitudes in [1e-6, 1e21), else one digit,
// an optional fraction and a signed exponent such as 1e+21 or 1.5e-7),
// negative zero as -0, and NaN and the infinities as null.
// Exported for the tests and the fuzz harness, which compare texts with it:
// results are printed with writeOutput.
std::string encodeIndented(const Value& value);

// The longest text writeOutput produces: 2 GiB. The text of
// a value decoded from a 32 MiB answer can be thousands of times longer
// (two spaces per level of nesting on every line), while the largest result
// a command builds itself, a rendered paper, stays below 1.6 GiB: the
// Markdown renderer's budget is 256 MiB, each byte of which escapes to at
// most six (a control character as \u00XX), plus the paper's metadata. A
// longer text is refused before any of it is built.
inline constexpr std::size_t maxOutputSize = std::size_t{1} << 31;
inline constexpr std::string_view tooLargeMessage = "result too large to print (over 2 GiB of JSON)";

// The indented form, handed to sink in pieces of about 1 MiB (in one piece
// when it is shorter), so that the whole text is never held in memory.
// Fails before anything reaches sink when the value holds a number JSON
// cannot express (NaN or an infinity; encodeIndented writes those as null)
// or when the text would be longer than maxOutputSize (tooLargeMessage). Stops handing
// over pieces once sink returns false; written tells whether every piece
// was taken.
Status writeOutput(const Value& value, const std::function<bool(std::string_view)>& sink,
                   bool& written);

// The compact form (no white space), for request payloads.
std::string encodeCompact(const Value& value);


// Reads exactly one JSON object from valid UTF-8 text; only JSON's white
// space (space, tab, line feed, carriage return) may follow it. Duplicate
// keys: the last one wins. Nesting deeper than maxDepth fails. The error
// text is internal: callers replace it with their own message.
//
// decode keeps the object compactly, in the text it takes over: one token
// per value and the members of each object listed once in key order, so
// that printing it needs no allocation per value. Numbers keep their text.
Result<Decoded> decode(std::string text);

// Reads a sequence of JSON values of any kind (objects, arrays, strings,
// numbers, literals) written one after another, with JSON's white space
// around and between them, such as several answers appended to one file.
// Each value is read as strictly as decode reads its object, with the same
// depth limit, in one pass over the text without recursion. Returns the
// values in order, all sharing the one decoded text; a blank text is an
// empty sequence. The error text is internal.
Result<std::vector<Decoded>> decodeSequence(std::string text);

enum class Numbers {
  Literal,  // every number stays a Number holding its source text
  Float,    // every number becomes a double; one outside the double range fails
};

// Where members stand in a text readObject accepted: each member of the
// object and of the objects that are its members' values, named by its path
// ("review", "review.result"), with the offset of its name's opening
// quotation mark in the text. Of a repeated name, the last member.
using MemberOffsets = std::vector<std::pair<std::string, std::size_t>>;

// The same object as a Map of Values. A refusal's place is the offset in
// text where reading stopped (the number for a number out of range). When
// offsets is given, the members' offsets are added to it: a pass over the
// members of the top two levels, nothing when it is null.
Result<Map> readObject(std::string_view text, Numbers numbers, MemberOffsets* offsets = nullptr);

}  // namespace support::json
