// JSON text for values: the indented writer of result objects and a strict
// iterative reader of our own.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"
#include "support/value.h"

namespace support::json {

// Deepest nesting of arrays and objects the reader accepts.
inline constexpr int maxDepth = 10000;

// The indented form of a value: two spaces per level, map keys in byte order,
// records in declared order, no HTML escaping, invalid UTF-8 replaced by
// U+FFFD, numbers written as described in json.cpp, and one final line feed.
std::string encodeIndented(const Value& value);

// The indented form, or a failure when the value holds a number JSON cannot
// express (NaN or an infinity); encodeIndented writes those as null.
Result<std::string> encodeOutput(const Value& value);

// The compact form (no white space), for request payloads.
std::string encodeCompact(const Value& value);


enum class Numbers {
  Literal,  // every number stays a Number holding its source text
  Float,    // every number becomes a double; one outside the double range fails
};

// Reads exactly one JSON object from valid UTF-8 text; only white space may
// follow it. Duplicate keys: the last one wins. The error text is internal:
// callers replace it with their own message.
Result<Map> readObject(std::string_view text, Numbers numbers);

}  // namespace support::json
