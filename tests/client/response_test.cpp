// The checks of a service answer's headers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/response.h"

namespace client {
namespace {

// Accepted are application/json and application subtypes ending in +json, in any letter case, with
// blanks around them and well-formed parameters.
TEST(client_response, MediaTypeJSONTypes) {
  // A semicolon inside quotes belongs to the value, as in "d;e", and a bare trailing semicolon is
  // allowed.
  for (std::string_view accepted :
       {"application/json", "application/json; charset=utf-8", "Application/JSON",
        "application/vnd.example+json", "application/problem+json;charset=\"utf-8\"",
        " application/json ", "application/json;", "APPLICATION/LD+JSON; a=b; c=\"d;e\""}) {
    EXPECT_TRUE(isJSONMediaType(accepted)) << accepted;
  }
  // A subtype that merely begins with json is not enough, and a malformed parameter spoils a good
  // type: one without a value, without a name or with an unclosed quote.
  for (std::string_view refused :
       {"", "text/json", "text/html", "application/json-seq", "application/jsonx",
        "application", "application/", "/json", "+json", "application/+json x",
        "application/json; charset", "application/json; =utf-8", "application/json x",
        "application/json; charset=\"utf-8", "application json", "application/json, text/html"}) {
    EXPECT_FALSE(isJSONMediaType(refused)) << refused;
  }
}

using Kind = DeclaredLength::Kind;

// Each string is one header field, which may itself hold a comma-separated list. The numbers found
// must agree in value, so 2 and 02 match while 2 and 3 are invalid.
TEST(client_response, DeclaredLengthFromValuesListsAndMagnitudes) {
  // This is 32 MiB. A larger length is reported as limit + 1, 33554433, so even a number too big
  // for 64 bits has a result.
  constexpr std::int64_t limit = 33554432;
  struct Case {
    std::vector<std::string> values;
    Kind kind;
    std::int64_t bytes;
  };
  // Agreement is judged on the full numbers: 9223372036854775808 and 9223372036854775809 would
  // both be reported as limit + 1, yet together they are invalid. No field at all is None, but an
  // empty field is Invalid.
  const Case cases[] = {
      {{}, Kind::None, 0},
      {{"0"}, Kind::Length, 0},
      {{"2"}, Kind::Length, 2},
      {{" \t2\t "}, Kind::Length, 2},
      {{"002"}, Kind::Length, 2},
      {{"000"}, Kind::Length, 0},
      {{"33554432"}, Kind::Length, limit},
      {{"33554433"}, Kind::Length, limit + 1},
      {{"9223372036854775807"}, Kind::Length, limit + 1},
      {{"9223372036854775808"}, Kind::Length, limit + 1},
      {{"99999999999999999999999999999999999999"}, Kind::Length, limit + 1},
      {{"00000000000000000000000000000000000002"}, Kind::Length, 2},
      // Lists and repeated fields: equal values are one length.
      {{"2, 2"}, Kind::Length, 2},
      {{"2,2,02"}, Kind::Length, 2},
      {{"2", "2, 2"}, Kind::Length, 2},
      {{"40000000", "40000000"}, Kind::Length, limit + 1},
      {{"2, 3"}, Kind::Invalid, 0},
      {{"2", "3"}, Kind::Invalid, 0},
      {{"2", "2, 3"}, Kind::Invalid, 0},
      {{"9223372036854775808, 9223372036854775809"}, Kind::Invalid, 0},
      // Anything but a plain run of digits.
      {{""}, Kind::Invalid, 0},
      {{"2x"}, Kind::Invalid, 0},
      {{"+2"}, Kind::Invalid, 0},
      {{"-2"}, Kind::Invalid, 0},
      {{"2 3"}, Kind::Invalid, 0},
      {{"2,"}, Kind::Invalid, 0},
      {{",2"}, Kind::Invalid, 0},
      {{"2,,2"}, Kind::Invalid, 0},
      {{"0x10"}, Kind::Invalid, 0},
      {{"2.0"}, Kind::Invalid, 0},
      {{"\xD9\xA2"}, Kind::Invalid, 0},  // ARABIC-INDIC DIGIT TWO
      {{"2", ""}, Kind::Invalid, 0},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The brackets tell one field "2, 3" from two fields "2" and "3" in a failure message.
    for (const auto& v : c.values) shown += "[" + v + "]";
    const DeclaredLength length = declaredLength(c.values, limit);
    EXPECT_EQ(length.kind, c.kind) << shown;
    // bytes is 0 for None and Invalid as well as for a declared 0, so only kind tells them apart.
    EXPECT_EQ(length.bytes, c.bytes) << shown;
  }
}

}  // namespace
}  // namespace client
